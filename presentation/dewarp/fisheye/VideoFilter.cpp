/*
 * Runs a filter graph text over one picture and copies out the first picture it gives. The graph
 * is built between a buffer source and a buffer sink, configured, fed the single frame followed by
 * the end of the stream, and then read. Each step depends on the one before, and any failure
 * returns at once with a text while the smart pointers free what was made. The result is written
 * only after the last step that can report a failure.
 */
#include "presentation/dewarp/fisheye/VideoFilter.h"

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
}

#include <cstring>
#include <memory>

namespace {

// The library's free functions take the address of a pointer and clear it, so the deleters pass
// their own copy.
struct TGraphFree {
    void operator()(AVFilterGraph* graph) const { avfilter_graph_free(&graph); }
};
struct TFrameFree {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct TInOutFree {
    void operator()(AVFilterInOut* inOut) const { avfilter_inout_free(&inOut); }
};

// Always answers false, so a caller can set the text and return in one statement.
bool Fail(QString* Error, const QString& Text) {
    if (Error)
        *Error = Text;
    return false;
}

} // namespace

bool RunVideoFilter(const TFastDIB& Source, const QString& Filters, TFastDIB& Result, QString* Error) {
    if (Source.Bpp() != 24 || Source.IsEmpty())
        return Fail(Error, QStringLiteral("the source is not a 24-bit picture"));
    std::unique_ptr<AVFilterGraph, TGraphFree> graph(avfilter_graph_alloc());
    if (!graph)
        return Fail(Error, QStringLiteral("no memory for the filter graph"));
    // Set before any filter is added, as the library requires.
    graph->nb_threads = 1;
    // The source must be told size, format and time base up front, since no stream describes them;
    // 1/25 only has to be valid for a single picture.
    const QByteArray args = QStringLiteral("video_size=%1x%2:pix_fmt=%3:time_base=1/25:pixel_aspect=1/1")
                                .arg(Source.Width())
                                .arg(Source.AbsHeight())
                                .arg(int(AV_PIX_FMT_BGR24))
                                .toLatin1();
    // Both belong to the graph and are freed with it.
    AVFilterContext* source = nullptr;
    AVFilterContext* sink = nullptr;
    if (avfilter_graph_create_filter(&source, avfilter_get_by_name("buffer"), "in", args.constData(), nullptr,
                                     graph.get()) < 0 ||
        avfilter_graph_create_filter(&sink, avfilter_get_by_name("buffersink"), "out", nullptr, nullptr,
                                     graph.get()) < 0)
        return Fail(Error, QStringLiteral("the graph's ends could not be made"));

    std::unique_ptr<AVFilterInOut, TInOutFree> outputs(avfilter_inout_alloc());
    std::unique_ptr<AVFilterInOut, TInOutFree> inputs(avfilter_inout_alloc());
    if (!outputs || !inputs)
        return Fail(Error, QStringLiteral("no memory for the filter graph"));
    // Seen from the text, the source is an open output and the sink an open input, hence the
    // crossed names. They are duplicated because freeing the list entries frees them too.
    outputs->name = av_strdup("in");
    outputs->filter_ctx = source;
    inputs->name = av_strdup("out");
    inputs->filter_ctx = sink;
    // The added last filter ensures three bytes a pixel, which the copy at the end counts on.
    const QByteArray text = (Filters + QStringLiteral(",format=bgr24")).toUtf8();
    // The parser replaces these pointers with whatever stays unlinked, so the smart pointers give
    // them up first; keeping both owners would free them twice.
    AVFilterInOut* in = inputs.release();
    AVFilterInOut* out = outputs.release();
    const int parsed = avfilter_graph_parse_ptr(graph.get(), text.constData(), &in, &out, nullptr);
    // Freed before the result is tested, so a refused text leaks nothing.
    avfilter_inout_free(&in);
    avfilter_inout_free(&out);
    if (parsed < 0 || avfilter_graph_config(graph.get(), nullptr) < 0)
        return Fail(Error, QStringLiteral("the filter graph \"%1\" was refused").arg(Filters));

    std::unique_ptr<AVFrame, TFrameFree> frame(av_frame_alloc());
    if (!frame)
        return Fail(Error, QStringLiteral("no memory for the frame"));
    frame->format = AV_PIX_FMT_BGR24;
    frame->width = Source.Width();
    frame->height = Source.AbsHeight();
    frame->pts = 0;
    if (av_frame_get_buffer(frame.get(), 0) < 0)
        return Fail(Error, QStringLiteral("no memory for the frame"));
    // Copied row by row, because the frame's rows may be padded differently from the picture's.
    for (int y = 0; y < frame->height; ++y)
        std::memcpy(frame->data[0] + std::ptrdiff_t(y) * frame->linesize[0], Source.Line(y),
                    std::size_t(frame->width) * 3);
    // The null frame ends the stream, so that filters holding pictures back release them.
    if (av_buffersrc_add_frame(source, frame.get()) < 0 || av_buffersrc_add_frame(source, nullptr) < 0)
        return Fail(Error, QStringLiteral("the graph did not take the picture"));

    std::unique_ptr<AVFrame, TFrameFree> filtered(av_frame_alloc());
    if (!filtered || av_buffersink_get_frame(sink, filtered.get()) < 0)
        return Fail(Error, QStringLiteral("the graph gave no picture"));
    // The size comes from the filtered frame, as filters may change it; the negative height makes
    // the result top-down.
    Result.SetSize(filtered->width, -filtered->height, 24);
    for (int y = 0; y < filtered->height; ++y)
        std::memcpy(Result.Line(y), filtered->data[0] + std::ptrdiff_t(y) * filtered->linesize[0],
                    std::size_t(filtered->width) * 3);
    return true;
}
