// Helpers of this folder's tests: a shared timer engine on a fake clock that the test steps, and
// pixel comparisons on 32-bit buffers.
#pragma once

#include "foundation/threads/FakeClock.h"
#include "foundation/threads/SharedTimer.h"

#include <QCoreApplication>
#include <QImage>

#include <gtest/gtest.h>

#include <chrono>

class FakeTimeTest : public testing::Test {
protected:
    void SetUp() override { CreateSharedTimerEngine(clock, edCaller); }
    void TearDown() override { FreeSharedTimerEngine(); }

    // Moves the clock by `ms` in engine ticks of 10 ms, letting the main thread run its timers.
    void Run(int ms) {
        for (int elapsed = 0; elapsed < ms; elapsed += 10) {
            clock.Advance(std::chrono::milliseconds(10));
            SharedTimerEngine()->Tick();
            QCoreApplication::processEvents();
        }
    }

    TFakeClock clock;
};

// The colour of a pixel without its fourth byte.
inline QRgb Colour(const QImage& image, int x, int y) {
    return image.pixel(x, y) & 0x00FFFFFFu;
}
