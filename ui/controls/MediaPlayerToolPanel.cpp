#include "ui/controls/MediaPlayerToolPanel.h"

#include "foundation/util/ModuleUtils.h"
#include "ui/controls/AnimationLibrary.h"
#include "ui/controls/FormTexts.h"
#include "ui/controls/PanelImage.h"

#include <QResizeEvent>

namespace {

QImage LoadPicture(const char* name) {
    QImage picture;
    LoadResourcePNG(QString::fromLatin1(name), picture, QString());
    return picture;
}

} // namespace

TF_MediaPlayerToolPanel::TF_MediaPlayerToolPanel(QWidget* AOwner, const QStringList& ClassChain,
                                                 TTranslationDispatcher* Dispatcher)
    : QFrame(AOwner), pnlBackground(new TPanelImage(this)),
      tsiLang_(std::make_unique<TFormTexts>(ClassChain,
                                            Dispatcher ? Dispatcher : ProgramTranslationDispatcher())) {
    setObjectName(QStringLiteral("TF_MediaPlayerToolPanel"));
    setMinimumHeight(140);
    resize(630, 140);
    pnlBackground->setObjectName(QStringLiteral("pnlBackground"));
    pnlBackground->SetStretch(true);
    pnlBackground->SetStretchBorderPictures(true);
    pnlBackground->SetPicture(ppCenter, LoadPicture("TOOL_PANEL_BACKGROUND"));
    pnlBackground->SetPicture(ppLeftBorder, LoadPicture("TOOL_PANEL_LEFT_BORDER"));
    pnlBackground->SetPicture(ppRightBorder, LoadPicture("TOOL_PANEL_RIGHT_BORDER"));
    pnlBackground->setGeometry(rect());
    animator_ = std::make_unique<TControlPositionAnimator>(this);
    animator_->SetDuration(400);
}

TF_MediaPlayerToolPanel::~TF_MediaPlayerToolPanel() {
    animator_.reset();
}

void TF_MediaPlayerToolPanel::SetControlsEnabled(bool Value) {
    controlsEnabled_ = Value;
    for (QWidget* control : findChildren<QWidget*>())
        control->setEnabled(Value);
}

void TF_MediaPlayerToolPanel::resizeEvent(QResizeEvent* event) {
    pnlBackground->setGeometry(rect());
    QFrame::resizeEvent(event);
}

QString TF_MediaPlayerToolPanel::ControlCaption(const QString& Key) {
    return tsiLang_->Caption(Key);
}
