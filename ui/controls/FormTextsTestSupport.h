// Test support: the texts forms asked the translation table for and did not get. While a recorder
// lives it hears every lookup that found no text; Faults then names what a person would meet
// without its text in the forms given.
#pragma once

#include "foundation/l10n/TranslationMisses.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <mutex>
#include <vector>

class TTranslationMissRecorder {
public:
    TTranslationMissRecorder() {
        SetTranslationMissObserver([this](const QStringList& Owner, const QString& Key, bool Probe) {
            const std::lock_guard<std::mutex> guard(lock_);
            misses_.push_back({Owner.value(0), Key, Probe});
        });
    }
    ~TTranslationMissRecorder() { SetTranslationMissObserver(nullptr); }
    TTranslationMissRecorder(const TTranslationMissRecorder&) = delete;
    TTranslationMissRecorder& operator=(const TTranslationMissRecorder&) = delete;

    // Every text looked up outright that the table lacks ("<owner> <key>"), and every control of
    // Forms (or their children) left without text after its own text, asked for by
    // "<control>.<property>", was not found; and every dialog of Forms without a title.
    QStringList Faults(const QList<QWidget*>& Forms) const {
        QStringList faults;
        const std::lock_guard<std::mutex> guard(lock_);
        for (const TMiss& miss : misses_) {
            if (!miss.Probe) {
                faults.append(miss.Owner + u' ' + miss.Key);
                continue;
            }
            const QString control = miss.Key.section(u'.', 0, 0);
            for (QWidget* form : Forms) {
                QList<QWidget*> named = form->findChildren<QWidget*>(control);
                if (form->objectName() == control)
                    named.append(form);
                for (QWidget* widget : named)
                    if (ShowsNoText(*widget))
                        faults.append(miss.Owner + u' ' + miss.Key + QStringLiteral(" (empty)"));
            }
        }
        for (QWidget* form : Forms)
            if (form->isWindow() && form->inherits("QDialog") && form->windowTitle().isEmpty())
                faults.append(form->objectName() + QStringLiteral(" (no title)"));
        faults.removeDuplicates();
        return faults;
    }

private:
    struct TMiss {
        QString Owner;
        QString Key;
        bool Probe;
    };

    // A control whose text is what it shows, and that shows none.
    static bool ShowsNoText(const QWidget& Control) {
        if (const auto* label = qobject_cast<const QLabel*>(&Control))
            return label->text().isEmpty() && label->pixmap().isNull() && !label->movie();
        if (const auto* button = qobject_cast<const QAbstractButton*>(&Control))
            return button->text().isEmpty() && button->icon().isNull();
        if (const auto* group = qobject_cast<const QGroupBox*>(&Control))
            return group->title().isEmpty();
        return false;
    }

    mutable std::mutex lock_;
    std::vector<TMiss> misses_;
};
