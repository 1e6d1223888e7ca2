// Test support for command sets: sends a command through a command frame and
// makes it again from what arrived, the way a connection does.
#pragma once

#include "foundation/params/CommCommand.h"
#include "foundation/params/CommParams.h"
#include "foundation/params/CommandFrame.h"

#include <gtest/gtest.h>

#include <memory>

// Registers every command class of the process for one test and frees the registry after it.
class CommandRegistry : public ::testing::Test {
protected:
    void SetUp() override { RunCommandRegistrationProcs(); }
    void TearDown() override { FreeCommandRegistry(); }
};

// What a peer gets for a command: the object made by name from the frame's parameters, and the
// result of loading them into a fresh object of the same class.
template <typename Command>
struct TReceived {
    std::unique_ptr<Command> Object;
    bool Loaded = false;
};

// The parameter set a frame delivers for `Params` under `Name`.
inline void Transmit(const QString& Name, const TCommParams& Params, TCommParams& Received) {
    const QByteArray Frame = EncodeCommandFrame(Name, &Params);
    QString ReceivedName;
    EXPECT_EQ(DecodeCommandFrame(reinterpret_cast<const uint8_t*>(Frame.constData()), int32_t(Frame.size()),
                                 ReceivedName, Received),
              Frame.size());
    EXPECT_EQ(ReceivedName, Name);
}

template <typename Command>
TReceived<Command> ReceiveParams(const QString& Name, const TCommParams& Params) {
    TCommParams Received;
    Transmit(Name, Params, Received);
    TReceived<Command> Result;
    Command Fresh;
    Result.Loaded = Fresh.LoadParams(Received);
    std::unique_ptr<TCommCommand> Object = CreateCommandFromName(Name, Received);
    Result.Object.reset(dynamic_cast<Command*>(Object.get()));
    if (Result.Object)
        Object.release();
    return Result;
}

template <typename Command>
TReceived<Command> RoundTrip(Command& Sent) {
    return ReceiveParams<Command>(Sent.CommandName(), Sent.GetParams());
}

// Sends `Sent` under the name of `Class` and checks what a peer makes of it: the object made by
// name is of that class, a fresh object of the class loads the parameters, and the object made
// by name writes the same parameters again.
inline void ExpectCommandTravelsByName(TCommCommandClass Class, const QString& Name,
                                       const TCommParams& Sent) {
    TCommParams received;
    Transmit(Name, Sent, received);
    const std::unique_ptr<TCommCommand> command = CreateCommandFromName(Name, received);
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(&command->ClassInfo(), Class);
    std::unique_ptr<TRttiObject> other(Class->Create());
    EXPECT_TRUE(dynamic_cast<TCommCommand&>(*other).LoadParams(received));
    TCommParams again;
    EXPECT_TRUE(command->SaveParams(again));
    EXPECT_EQ(again.Serialize(), Sent.Serialize());
}
