// TF_MediaPlayerToolPanel: the frame every side and bottom tool panel of the player window
// derives from. It holds the background panel on which each panel places its controls, the
// frame's translation component and the position animator with which the tool box slides the
// panel in and out.
//
// Contract:
//  1. A widget of the main thread, owned by its Qt parent. Designed 630 x 140, never lower than
//     140. `pnlBackground` fills the frame and is painted from the tool-panel pictures (centre
//     stretched, left and right borders stretched along the sides); the frame owns it, its
//     translation component and its animator (400 ms), which the frame frees before itself.
//  2. Descendant frames run this constructor first and pass their own class chain (their class
//     first) so their texts are found; their controls go on `pnlBackground`. The texts follow the
//     given dispatcher, or without one the program's (ProgramTranslationDispatcher).
//  3. SetControlsEnabled sets Enabled of every control of the frame; ToolPanelOpened and
//     ToolPanelClosed are called by the tool box after it showed or hid the panel and do nothing
//     here.
//  4. Controls placed past the frame's right edge stay reachable: while the controls on
//     `pnlBackground` reach further than the frame is wide, a horizontal scroll bar along the
//     frame's bottom edge (ContentScrollBar) moves `pnlBackground`, as wide as its controls need,
//     under the frame. The frame follows its controls' moves and resizes by itself.
#pragma once

#include <QFrame>
#include <QStringList>

#include <memory>

class QScrollBar;
class TControlPositionAnimator;
class TFormTexts;
class TPanelImage;
class TTranslationDispatcher;

class TF_MediaPlayerToolPanel : public QFrame {
public:
    explicit TF_MediaPlayerToolPanel(
        QWidget* AOwner = nullptr,
        const QStringList& ClassChain = {QStringLiteral("TF_MediaPlayerToolPanel")},
        TTranslationDispatcher* Dispatcher = nullptr);
    ~TF_MediaPlayerToolPanel() override;

    virtual void SetControlsEnabled(bool Value);
    bool ControlsEnabled() const { return controlsEnabled_; }
    virtual void ToolPanelClosed() {}
    virtual void ToolPanelOpened() {}

    TPanelImage* pnlBackground;
    TFormTexts& tsiLang() { return *tsiLang_; }
    // The text of a control ("control.property" key): a language pack's caption first, then the
    // built-in table of the frame's class chain.
    QString ControlCaption(const QString& Key);
    TControlPositionAnimator& Animator() { return *animator_; }
    // The scroll bar that brings controls past the frame's right edge into view; hidden while
    // every control fits.
    QScrollBar* ContentScrollBar() const { return contentScroll_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Measures the controls on pnlBackground once the current events are handled.
    void ScheduleContentUpdate();
    void UpdateContentScroll();

    QScrollBar* contentScroll_;
    bool contentUpdatePending_ = false;
    std::unique_ptr<TFormTexts> tsiLang_;
    bool controlsEnabled_ = true;
    std::unique_ptr<TControlPositionAnimator> animator_;
};
