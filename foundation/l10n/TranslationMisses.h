// The misses of the translation table: a lookup of a strings list (TTranslations::GetText with
// tlStrings) that yields the empty text means that the text a control or a message asked for is
// not in the table.
//
// Contract:
//  1. The miss observer, when one is set, hears each miss on the thread that looked up, with the
//     owner's class chain and the key. Tests use it to find controls left without their text.
//  2. Lookups made while a TTranslationProbe lives on the thread only ask whether a text exists
//     (a form that offers every control its text): the observer hears them marked as probes.
//  3. Setting the observer is thread-safe; the observer must outlive its use. Without an observer
//     a miss costs one atomic read.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>

using TTranslationMissObserver =
    std::function<void(const QStringList& OwnerClassChain, const QString& Key, bool Probe)>;
// Sets the observer (none: nobody hears the misses).
void SetTranslationMissObserver(TTranslationMissObserver Observer);

// While one lives, the lookups of its thread are probes.
class TTranslationProbe {
public:
    TTranslationProbe();
    ~TTranslationProbe();
    TTranslationProbe(const TTranslationProbe&) = delete;
    TTranslationProbe& operator=(const TTranslationProbe&) = delete;
};
