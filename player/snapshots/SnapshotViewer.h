// TSnapshotViewer: one cell of the snapshot grid. It shows a still picture (or, in its place, a
// message such as "Sem vídeo"), an optional title over the picture and the picture's date and
// time in the caption band at the bottom; while a picture is awaited it shows the busy animation.
// TSnapshotSessionViewer is a viewer that asks for its own pictures through the snapshot
// requester it owns.
//
// Contract:
//  1. Widgets of the main thread, owned by their Qt parent (the viewer panel).
//  2. The caption band is the bottom 32 pixels; the picture area runs from the top to 4 pixels
//     above it. With ResizeType trdStretch the picture fills the area, otherwise it keeps its
//     proportions, centred.
//  3. Only a viewer that shows a decoded picture is clickable; OnClick is raised only then. A JPEG
//     that does not decode shows "IDS_260003" and is not clickable.
//  4. A session viewer owns its requester: freeing the viewer ends its requests, and answers to
//     them are no longer delivered. Creating one without a requester raises Exception
//     "Snapshot requester class not provided".
#pragma once

#include "media/frames/Types.h"
#include "platform/base/DateTime.h"
#include "ui/controls/KestCustomControl.h"

#include <QByteArray>
#include <QImage>
#include <QString>

#include <functional>
#include <memory>

class TPlaybackSnapshotRequester;
class TPreloaderImage;

class TSnapshotViewer : public TKestCustomControl {
public:
    explicit TSnapshotViewer(QWidget* AOwner = nullptr);
    ~TSnapshotViewer() override;

    static constexpr int CaptionHeight = 32;
    static constexpr int CaptionGap = 4;

    virtual void LoadSnapshot(TDateTime ATimestamp, const QByteArray& JPEGSnapshot);
    virtual void LoadSnapshot(TDateTime ATimestamp, const QString& Msg);
    void SetTitle(const QString& Value);
    void SetBusy(bool Busy, TDateTime ATimestamp = 0);

    TTipoRedimensionamento ResizeType = trdStretch;
    TDateTime Timestamp() const { return timestamp_; }
    const QString& Title() const { return title_; }
    const QString& Message() const { return message_; }
    bool Clickable() const { return clickable_; }
    bool Busy() const;
    const QImage& Image() const { return image_; }
    // The area the picture is drawn in.
    QRect ImageArea() const;

    std::function<void(TSnapshotViewer* Sender)> OnClick;

protected:
    void DrawBuffer(QImage& Buffer) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    virtual void SetClickable(bool Value);

private:
    void DrawImage(QPainter& Painter);

    QImage image_;
    QImage scaled_;
    TDateTime timestamp_ = 0;
    QString title_;
    QString message_;
    bool clickable_ = false;
    TPreloaderImage* preloader_;
};

class TSnapshotSessionViewer : public TSnapshotViewer {
public:
    TSnapshotSessionViewer(QWidget* AOwner, std::unique_ptr<TPlaybackSnapshotRequester> SnapshotRequester);
    ~TSnapshotSessionViewer() override;

    // Shows the busy animation and asks for the frame at ATimestamp scaled to Width x Height
    // (Height -1 keeps the proportions).
    void GetSnapshot(TDateTime ATimestamp, int Width, int Height, const QString& BookmarkTitle);

    TPlaybackSnapshotRequester& Requester() const { return *requester_; }

protected:
    void SetClickable(bool Value) override;

private:
    std::unique_ptr<TPlaybackSnapshotRequester> requester_;
};
