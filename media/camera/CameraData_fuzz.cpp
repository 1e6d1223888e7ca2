// Fuzz target: stored camera records, connection records and area texts. Reading must never crash
// or leak; a record that reads must write back a blob that reads back to the same blob, and an area
// text must save to a text that loads to the same grid and areas.
#include "media/camera/CameraConnection.h"
#include "media/camera/CameraData.h"
#include "media/camera/ImageAreasSelection.h"

#include <cstdlib>

// The first byte picks the reader, so that each input is read once and makes only the record
// it reads.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    const uint8_t reader = data[0] % 3;

    if (reader == 0) {
        TCameraData camera;
        if (!camera.Deserialize(bytes))
            return 0;
        // Blobs, not records, are compared: a stored NaN is equal to itself only as bytes.
        const QByteArray blob = camera.Serialize(cdsFull);
        TCameraData again;
        if (!again.Deserialize(blob) || again.Serialize(cdsFull) != blob)
            std::abort();
        camera.Serialize(cdsView);
        camera.Privacy.PrivacyMask.HasMask();
        return 0;
    }

    if (reader == 1) {
        TCameraConnectionData connection;
        if (!connection.Deserialize(bytes))
            return 0;
        const QByteArray blob = connection.Serialize();
        TCameraConnectionData again;
        if (!again.Deserialize(blob) || again.Serialize() != blob)
            std::abort();
        return 0;
    }

    TImageAreasSelection areas;
    areas.LoadAreas(QString::fromUtf8(bytes));
    areas.ImageWidth = 1920;
    areas.ImageHeight = 1080;
    for (int32_t i = -1; i <= areas.GetAreaCount(); ++i)
        areas.GetArea(i);
    const QString text = areas.SaveAreas();
    TImageAreasSelection again;
    again.LoadAreas(text);
    if (again.SaveAreas() != text)
        std::abort();
    return 0;
}
