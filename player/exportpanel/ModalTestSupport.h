// Helper of this folder's tests: acts on the modal dialogs and message boxes that the code under
// test shows and waits for, once their event loop runs.
#pragma once

#include "foundation/util/Dialogs.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

// While it lives, each modal widget that becomes active is handed to the action (once each); the
// action must close it. Destroying the helper stops watching, so an action never outlives the
// test that set it.
class TModalAnswerer {
public:
    explicit TModalAnswerer(std::function<void(QWidget*)> Action) : action_(std::move(Action)) {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            // A dialog on the stack may take the address of the one before it: the mark tells
            // them apart.
            if (modal == nullptr || modal->property("kestrovaTestAnswered").toBool())
                return;
            modal->setProperty("kestrovaTestAnswered", true);
            ++count_;
            action_(modal);
        });
        timer_.start(5);
    }

    // How many modal widgets the action was given.
    int Count() const { return count_; }

private:
    std::function<void(QWidget*)> action_;
    QTimer timer_;
    int count_ = 0;
};

// The window a shown modal widget belongs to: its parent's top-level window and the transient
// parent that a window manager keeps it in front of.
struct TModalOwnership {
    QWidget* Window = nullptr;
    QWindow* TransientParent = nullptr;
};

inline TModalOwnership ModalOwnership(const QWidget* Modal) {
    return {Modal->parentWidget() ? Modal->parentWidget()->window() : nullptr,
            Modal->windowHandle() ? Modal->windowHandle()->transientParent() : nullptr};
}

// A shown window with a panel inside it, named the program's main window, and beside it a second
// shown window, as the start form stays open beside the player's window, that is the active one.
class TOwnerWindows {
public:
    TOwnerWindows() {
        Window.resize(800, 600);
        Panel = new QWidget(&Window);
        Window.show();
        SetMainDialogOwner(&Window);
        Start.show();
        QApplication::setActiveWindow(&Start);
    }
    ~TOwnerWindows() { SetMainDialogOwner(nullptr); }

    QWidget Window;
    QWidget* Panel = nullptr;
    QWidget Start;
};

// Answers every message box with its default button and keeps the texts shown.
class TMessageBoxRecorder {
public:
    TMessageBoxRecorder()
        : answerer_([this](QWidget* modal) {
              if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                  Texts.append(box->text());
                  box->accept();
              }
          }) {}

    QStringList Texts;

private:
    TModalAnswerer answerer_;
};

// The modal widget as the dialog class the test expects; any other is closed, so that the code
// under test returns, and the test fails.
template <class TDialog>
TDialog* ExpectDialog(QWidget* Modal) {
    if (auto* dialog = dynamic_cast<TDialog*>(Modal))
        return dialog;
    ADD_FAILURE() << "unexpected modal " << Modal->metaObject()->className();
    if (auto* other = qobject_cast<QDialog*>(Modal))
        other->reject();
    return nullptr;
}

// A key pressed and released on the widget, as the user's keyboard delivers it.
inline void KeyClick(QWidget* Widget, Qt::Key Key, Qt::KeyboardModifiers Modifiers = Qt::NoModifier,
                     const QString& Text = QString()) {
    QKeyEvent press(QEvent::KeyPress, Key, Modifiers, Text);
    QApplication::sendEvent(Widget, &press);
    QKeyEvent release(QEvent::KeyRelease, Key, Modifiers, Text);
    QApplication::sendEvent(Widget, &release);
}

// The characters typed one after the other (digits and letters).
inline void KeyClicks(QWidget* Widget, const QString& Text) {
    for (const QChar c : Text)
        KeyClick(Widget, Qt::Key(c.toUpper().unicode()), Qt::NoModifier, QString(c));
}
