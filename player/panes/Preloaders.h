// The busy animations the snapshot viewers show while they wait: an animated picture, black or
// white, centred in an image control at its natural size.
//
// Contract:
//  1. Main thread only. The animation belongs to the image control it was loaded into and is
//     freed with it or by the next load or clear.
//  2. A missing or unreadable animation leaves the control as it was. Nothing raises.
#pragma once

#include <QLabel>

enum TPreloaderType { plBlack, plWhite };

class TPreloaderAnim {
public:
    // Loads the animation of the type into Image, starts it and centres it without scaling.
    static void LoadPreloader(QLabel* Image, TPreloaderType PreloaderType);
};

class TPreloaderImage : public QLabel {
public:
    explicit TPreloaderImage(QWidget* parent = nullptr);
    ~TPreloaderImage() override;

    void LoadPreloader(TPreloaderType PreloaderType);
    void ClearPreloader();
};
