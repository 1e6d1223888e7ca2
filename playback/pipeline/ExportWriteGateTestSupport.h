// A gate in front of the export engines of one format, for tests that stop an export at a point
// they choose. While it is installed, the factory's engines of the format are the real ones behind
// the gate, which writes the frames before a time and holds the write of a frame at or after it
// until the gate opens; the frames read meanwhile wait in their layers' queues. The time is one
// for every camera, or one per camera (by the name of its folder; the others are not held), so
// that one camera's writing lags behind another's. A stop then lands with frames read and not
// written, and the test knows which were written: each camera's frames before its time, the one
// its job held at the gate when the gate opened, and those read behind it up to the moment the
// stop cut every camera at (the latest frame any job held or wrote). OpenOnceDropped opens the gate from a
// thread of its own once the stop has taken the frames read out of the layers' queues (those it keeps and
// those it drops), which the stop does before it waits for the frames being written. With FailCode, a held
// write raises that failure event when the gate opens, instead of writing.
//
// Test support only: one gate at a time; the layers' jobs and the test's thread use it.
#pragma once

#include "playback/export/PlaybackExportingEngine.h"
#include "playback/pipeline/PlaybackExportingLayer.h"

#include <QDir>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

class TExportWriteGate {
public:
    TExportWriteGate(TPlaybackExportFormat Format, TDateTime HoldFrom, std::uint8_t FailCode = 0)
        : TExportWriteGate(
              Format, [HoldFrom](const QString&) { return HoldFrom; }, FailCode) {}
    // HoldFrom: the time from which each camera's writes are held, by its folder's name.
    TExportWriteGate(TPlaybackExportFormat Format, std::map<QString, TDateTime> HoldFrom)
        : TExportWriteGate(Format, [HoldFrom = std::move(HoldFrom)](const QString& Camera) {
              const auto held = HoldFrom.find(Camera);
              return held == HoldFrom.end() ? std::optional<TDateTime>() : held->second;
          }) {}
    ~TExportWriteGate() {
        Open();
        if (watcher_.joinable())
            watcher_.join();
        TPlaybackExportingEngineFactory::RegisterEngine(format_, previous_);
    }
    TExportWriteGate(const TExportWriteGate&) = delete;
    TExportWriteGate& operator=(const TExportWriteGate&) = delete;

    // Writes held at the gate now, and writes that went through it so far.
    int Waiting() const {
        std::lock_guard guard(lock_);
        return waiting_;
    }
    int Passed() const {
        std::lock_guard guard(lock_);
        return passed_;
    }
    void Open() {
        {
            std::lock_guard guard(lock_);
            open_ = true;
        }
        changed_.notify_all();
    }
    // Opens the gate once none of Layers has a frame queued for its job; call it while one has,
    // right before the stop. A stop that leaves frames in a job's way would wait for the gate
    // forever: the gate then opens after a minute all the same, and what the files hold tells.
    void OpenOnceDropped(std::vector<TPlaybackExportingLayer*> Layers) {
        watcher_ = std::thread([this, Layers] {
            const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(1);
            for (;;) {
                bool queued = false;
                for (TPlaybackExportingLayer* layer : Layers)
                    queued = queued || layer->QueuedFrameCount() > 0;
                if (!queued || std::chrono::steady_clock::now() > giveUp)
                    break;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            Open();
        });
    }

private:
    // From which time a camera's writes are held, by its folder's name; none: never.
    using THoldFrom = std::function<std::optional<TDateTime>(const QString& Camera)>;

    TExportWriteGate(TPlaybackExportFormat Format, THoldFrom HoldFrom, std::uint8_t FailCode = 0)
        : format_(Format), holdFrom_(std::move(HoldFrom)), failCode_(FailCode) {
        // The real engines are made by the creator this one replaces.
        previous_ = TPlaybackExportingEngineFactory::RegisterEngine(
            Format,
            [this](const TPlaybackExportConfigData& Config, const QString& Dir,
                   std::int32_t Num) -> std::unique_ptr<TPlaybackExportingEngine> {
                std::unique_ptr<TPlaybackExportingEngine> inner = previous_(Config, Dir, Num);
                if (!inner)
                    return nullptr;
                return std::make_unique<TGatedEngine>(*this, std::move(inner), Config, Dir, Num);
            });
    }

    class TGatedEngine final : public TPlaybackExportingEngine {
    public:
        TGatedEngine(TExportWriteGate& Gate, std::unique_ptr<TPlaybackExportingEngine> Inner,
                     const TPlaybackExportConfigData& Config, const QString& Dir, std::int32_t Num)
            : TPlaybackExportingEngine(Config, Dir, Num), gate_(Gate), inner_(std::move(Inner)),
              holdFrom_(Gate.holdFrom_(QDir(Dir).dirName())) {
            inner_->OnEvent = [this](TPlaybackExportingEngine*, std::uint8_t Code) { DoEvent(Code); };
        }
        bool ExportMediaFrame(const TMediaFrame& Frame, std::int32_t& Bytes) override {
            return Pass(Frame, nullptr, Bytes, false);
        }
        bool ExportLeadingFrame(const TMediaFrame& Frame, std::int32_t& Bytes) override {
            return Pass(Frame, nullptr, Bytes, true);
        }
        bool ExportPreparedMediaFrame(const TMediaFrame& Frame, const TMediaVaultStoredBlock& Block,
                                      std::int32_t& Bytes) override {
            return Pass(Frame, &Block, Bytes, false);
        }
        void SetEncryption(bool Active, const QString& Key) override {
            TPlaybackExportingEngine::SetEncryption(Active, Key);
            inner_->SetEncryption(Active, Key);
        }
        std::uint8_t Finish() override { return inner_->Finish(); }
        std::optional<TDateTime> FramesInFiles(TMediaKind Kind) const override {
            return inner_->FramesInFiles(Kind);
        }

    private:
        bool Pass(const TMediaFrame& Frame, const TMediaVaultStoredBlock* Block, std::int32_t& Bytes,
                  bool Leading) {
            if (gate_.Enter(Frame.Timestamp, holdFrom_)) {
                DoEvent(gate_.failCode_);
                return false;
            }
            // What the layer set on this engine is the real one's too.
            inner_->CaptionText = CaptionText;
            inner_->DrawCaption = DrawCaption;
            inner_->UserWatermark = UserWatermark;
            inner_->ExportWatermark = ExportWatermark;
            inner_->FiltersEngine().SetSettings(FiltersEngine().Settings());
            const TExportFrameResult result =
                Leading && !Block ? inner_->ExportLeading(Frame, Bytes) : inner_->Export(Frame, Block, Bytes);
            AddExportedBytes(Bytes);
            // A frame the real engine leaves out is left out here too.
            return result == frLeftOut ? LeaveOut() : result == frTaken;
        }

        TExportWriteGate& gate_;
        std::unique_ptr<TPlaybackExportingEngine> inner_;
        std::optional<TDateTime> holdFrom_;
    };

    // Waits for the write's turn, of a camera held from HoldFrom; true when the write fails.
    bool Enter(TDateTime Time, std::optional<TDateTime> HoldFrom) {
        std::unique_lock guard(lock_);
        const bool held = HoldFrom && DateTimeToMilliseconds(Time) >= DateTimeToMilliseconds(*HoldFrom);
        if (held) {
            ++waiting_;
            changed_.notify_all();
            changed_.wait(guard, [&] { return open_; });
            --waiting_;
        }
        ++passed_;
        return held && failCode_ != 0;
    }

    TPlaybackExportFormat format_;
    TPlaybackExportingEngineCreator previous_;
    mutable std::mutex lock_;
    std::condition_variable changed_;
    THoldFrom holdFrom_;
    std::uint8_t failCode_;
    int waiting_ = 0;
    int passed_ = 0;
    bool open_ = false;
    std::thread watcher_;
};
