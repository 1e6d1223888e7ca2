// Exception: the base of every exception the program raises.
//
// Contract:
//  1. Every failure that the program reports by raising carries one fixed English text;
//     `Message()` returns it unchanged and `what()` returns it as UTF-8.
//  2. Each kind of failure is its own class, declared with KESTROVA_DECLARE_EXCEPTION, so
//     callers can catch a family (`catch (const EParamError&)`) or everything (`Exception`).
//  3. Exceptions are plain values: copyable, thread-neutral, and safe to rethrow on another
//     thread.
#pragma once

#include <QByteArray>
#include <QString>
#include <exception>

class Exception : public std::exception {
public:
    explicit Exception(QString message) : message_(std::move(message)), utf8_(message_.toUtf8()) {}

    const QString& Message() const noexcept { return message_; }
    const char* what() const noexcept override { return utf8_.constData(); }

private:
    QString message_;
    QByteArray utf8_;
};

// Declares `Name` deriving from `Base` with the base's constructor.
#define KESTROVA_DECLARE_EXCEPTION(Name, Base)                                                               \
    class Name : public Base {                                                                               \
    public:                                                                                                  \
        using Base::Base;                                                                                    \
    }

// Raised where the program meets a state its own code should never produce (a bug, not bad data).
KESTROVA_DECLARE_EXCEPTION(EProgrammerError, Exception);
// Raised when a value given by a caller is out of the range the call accepts.
KESTROVA_DECLARE_EXCEPTION(EArgumentError, Exception);
// Raised when a text, a format pattern or a date and time cannot be converted; the text names the
// value or pattern at fault ("Invalid argument to date encode").
KESTROVA_DECLARE_EXCEPTION(EConvertError, Exception);
// Raised when a floating-point value cannot become an integer (not a number, infinite, or beyond
// the 64-bit range); the text is "Invalid floating point operation".
KESTROVA_DECLARE_EXCEPTION(EInvalidOp, Exception);
