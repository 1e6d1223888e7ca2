// Test support for the inflating size cap: zlib streams that inflate to tens of MiB of zero bytes,
// made without those bytes. After a full flush deflate starts afresh, so one flushed MiB of zeros
// compresses to the same bytes every time: the stream repeats them, and its check value is the
// one of `count` zeros (the bytes add nothing to the first sum and one each to the second).
#pragma once

#include <QByteArray>

#include <zlib.h>

#include <algorithm>
#include <cstdint>

// A zlib stream of `count` zero bytes (an empty result when zlib fails).
inline QByteArray DeflatedZeros(qsizetype count) {
    constexpr qsizetype kPiece = qsizetype(1) << 20;
    const QByteArray zeros(std::min(count, kPiece), '\0');
    z_stream stream{};
    if (deflateInit(&stream, Z_DEFAULT_COMPRESSION) != Z_OK)
        return {};
    QByteArray out;
    bool ok = true;
    // Deflates `size` zeros with `flush` and appends what comes out.
    const auto feed = [&](qsizetype size, int flush) {
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.constData()));
        stream.avail_in = uInt(size);
        char buffer[16384];
        int status = Z_OK;
        do {
            stream.next_out = reinterpret_cast<Bytef*>(buffer);
            stream.avail_out = sizeof buffer;
            status = deflate(&stream, flush);
            ok = ok && status != Z_STREAM_ERROR;
            out.append(buffer, qsizetype(sizeof buffer - stream.avail_out));
        } while (ok && (stream.avail_out == 0 || (flush == Z_FINISH && status != Z_STREAM_END)));
    };
    qsizetype left = count;
    if (left > kPiece) {
        feed(kPiece, Z_FULL_FLUSH); // the stream's header and its first MiB
        left -= kPiece;
    }
    if (left > kPiece) {
        const qsizetype start = out.size();
        feed(kPiece, Z_FULL_FLUSH);
        const QByteArray piece = out.mid(start);
        for (left -= kPiece; left > kPiece; left -= kPiece)
            out += piece;
    }
    feed(left, Z_FINISH);
    deflateEnd(&stream);
    if (!ok || out.size() < 4)
        return {};
    const auto check = (std::uint32_t(count % 65521) << 16) | 1u;
    for (int i = 0; i < 4; ++i)
        out[out.size() - 4 + i] = char(check >> (24 - 8 * i));
    return out;
}
