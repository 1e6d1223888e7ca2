// Screen-view identifiers: the text that names one view among a user's own views and the public
// views, and its ordering for display.
//
// An identifier is a packed string list (foundation/util/PackedStrings.h) of two items, "NA:" and
// the view name, then "VS:" and the kind (0 a user view, 1 a public view): the public view Lobby
// is "8-NA:Lobby4-VS:1". A text without an item that begins with "NA:" in exactly that case is a
// bare view name and names a user view, as older stores wrote them.
//
// Contract: free functions of their arguments; any thread; nothing raises.
#pragma once

#include <QString>
#include <cstdint>

// Which store a view belongs to; the value is the "VS" number of its identifier.
enum TScreenViewKind : uint8_t {
    vkUserView = 0,
    vkPublicView = 1,
};

QString EncodeScreenViewID(const QString& Name, TScreenViewKind Kind);
// Name and kind of an identifier. A "VS" that is missing, not a number or another number than 1
// reads as a user view.
void DecodeScreenViewID(const QString& Text, QString& Name, TScreenViewKind& Kind);
QString ScreenViewIDToName(const QString& Text);
// The same view: names equal without regard to case, and the same kind.
bool SameScreenViewID(const QString& A, const QString& B);
// Display order: public views before user views, each kind by name without regard to case.
// Negative, 0 or positive.
int CompareScreenViewIDs(const QString& A, const QString& B);
