/*
 * Packs a view name and kind into one identifier and takes it apart again. The name lookup and
 * both comparisons go through DecodeScreenViewID, so bare names and packed identifiers are treated
 * alike throughout.
 */
#include "ui/screens/ScreenViewID.h"

#include "foundation/util/PackedStrings.h"

#include <QStringList>

QString EncodeScreenViewID(const QString& Name, TScreenViewKind Kind) {
    return PackStringList({QStringLiteral("NA:") + Name, QStringLiteral("VS:") + QString::number(int(Kind))});
}

void DecodeScreenViewID(const QString& Text, QString& Name, TScreenViewKind& Kind) {
    QStringList items;
    UnpackWholeStringList(Text, items);
    if (!HasNamedValue(items, QStringLiteral("NA"))) {
        // The whole text becomes the name, even if it holds a "VS" item.
        Name = Text;
        Kind = vkUserView;
        return;
    }
    Name = FindNamedValue(items, QStringLiteral("NA"));
    bool ok = false;
    const int kind = FindNamedValue(items, QStringLiteral("VS")).toInt(&ok);
    Kind = ok && kind == int(vkPublicView) ? vkPublicView : vkUserView;
}

QString ScreenViewIDToName(const QString& Text) {
    QString name;
    TScreenViewKind kind;
    DecodeScreenViewID(Text, name, kind);
    return name;
}

bool SameScreenViewID(const QString& A, const QString& B) {
    QString nameA, nameB;
    TScreenViewKind kindA, kindB;
    DecodeScreenViewID(A, nameA, kindA);
    DecodeScreenViewID(B, nameB, kindB);
    return kindA == kindB && nameA.compare(nameB, Qt::CaseInsensitive) == 0;
}

int CompareScreenViewIDs(const QString& A, const QString& B) {
    QString nameA, nameB;
    TScreenViewKind kindA, kindB;
    DecodeScreenViewID(A, nameA, kindA);
    DecodeScreenViewID(B, nameB, kindB);
    // Kind decides before name. It is tested by hand because the enum values would put user views,
    // 0, ahead of public ones, 1.
    if (kindA != kindB)
        return kindA == vkPublicView ? -1 : 1;
    return nameA.compare(nameB, Qt::CaseInsensitive);
}
