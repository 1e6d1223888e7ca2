/*
 * Loads a GIF from the program's resources into a label and plays it. Everything that can fail
 * happens before the label is touched, so a failure leaves the old animation running.
 */
#include "player/panes/Preloaders.h"

#include "foundation/util/ModuleUtils.h"

#include <QBuffer>
#include <QMovie>

namespace {

QString ResourceOf(TPreloaderType PreloaderType) {
    switch (PreloaderType) {
    case plBlack:
        return QStringLiteral("PRELOADER_GIF_BLACK");
    case plWhite:
        return QStringLiteral("PRELOADER_GIF_WHITE");
    }
    return {};
}

} // namespace

void TPreloaderAnim::LoadPreloader(QLabel* Image, TPreloaderType PreloaderType) {
    const QString name = ResourceOf(PreloaderType);
    if (!Image || name.isEmpty())
        return;
    auto* stream = new QBuffer;
    if (!LoadResourceStream(name, *stream, QString())) {
        delete stream;
        return;
    }
    auto* movie = new QMovie(stream, "GIF");
    // The movie reads its data from the buffer while it plays, so the buffer must live as long; as
    // its child it is also freed when the movie is rejected below.
    stream->setParent(movie);
    if (!movie->isValid()) {
        delete movie;
        return;
    }
    // The label does not own the movie it shows: the previous one is freed here.
    QMovie* previous = Image->movie();
    movie->setParent(Image);
    Image->setAlignment(Qt::AlignCenter);
    Image->setScaledContents(false);
    Image->setMovie(movie);
    movie->start();
    // Deleted only after the label shows the new movie, and only if the label is its parent; a
    // movie owned elsewhere is left alone.
    if (previous && previous->parent() == Image)
        delete previous;
}

TPreloaderImage::TPreloaderImage(QWidget* parent) : QLabel(parent) {}

TPreloaderImage::~TPreloaderImage() = default;

void TPreloaderImage::LoadPreloader(TPreloaderType PreloaderType) {
    TPreloaderAnim::LoadPreloader(this, PreloaderType);
}

void TPreloaderImage::ClearPreloader() {
    // Read before clear(), after which the label no longer knows its movie.
    QMovie* previous = movie();
    clear();
    if (previous && previous->parent() == this)
        delete previous;
}
