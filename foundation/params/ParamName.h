// TParamName: a parameter name put together on the stack from pieces (a prefix, a key, a tag and
// an index), for finding a parameter or handing its name to a set, which copies it. Record
// readers and writers build most of their names this way, so that a name costs no text of its own.
//
// Contract: a plain value of the caller's, without thread affinity; nothing raises but an
// allocation failure. Names up to 64 characters stay inside the object; longer ones take heap
// memory, still correct. A view from `View` lasts until the name changes or ends.
#pragma once

#include "foundation/util/PackedStrings.h"

#include <QStringView>
#include <QVarLengthArray>
#include <cstdint>

class TParamName {
public:
    TParamName() = default;
    explicit TParamName(QStringView text) { Append(text); }
    TParamName(QStringView prefix, QStringView key) {
        Append(prefix);
        Append(key);
    }
    // `tag` followed by the decimal digits of `index`: "PTX" and 12 give "PTX12".
    TParamName(QStringView tag, int64_t index) {
        Append(tag);
        AppendNumber(index);
    }

    TParamName& Append(QStringView text) {
        chars_.append(text.utf16(), text.size());
        return *this;
    }
    TParamName& AppendNumber(int64_t value) { return Append(TDecimalDigits(value).View()); }
    // Keeps the first `size` characters (a prefix to which another key is then appended).
    void Truncate(qsizetype size) { chars_.resize(size); }
    qsizetype Size() const { return chars_.size(); }

    QStringView View() const { return QStringView(chars_.constData(), chars_.size()); }
    operator QStringView() const { return View(); }

private:
    QVarLengthArray<char16_t, 64> chars_;
};
