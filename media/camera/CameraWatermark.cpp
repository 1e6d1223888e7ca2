/*
 * Turns a watermark and its text into parameter blobs and back. The text's fields go through one
 * field table that also supplies their defaults, and the watermark stores the finished text blob
 * as a single bytes parameter beside its flag.
 */
#include "media/camera/CameraWatermark.h"

// clang-format off
KESTROVA_CAMERA_FIELDS(TCameraWatermarkText,
    CAMERA_FIELD(Text, wmAll, QString()),
    CAMERA_FIELD(Color, wmAll, 0xFFFFFF),
    CAMERA_FIELD(Size, wmAll, 26),
    CAMERA_FIELD(Position, wmAll, cwBottomRight))
// clang-format on

QByteArray TCameraWatermarkText::Save() const {
    return camera_fields::SaveRecord(*this, cdsFull);
}

bool TCameraWatermarkText::Load(const QByteArray& data) {
    return camera_fields::LoadRecord(*this, data);
}

QByteArray TCameraWatermarkData::Save() const {
    TCommParams params;
    params.CreateBooleanParam(QStringLiteral("UseWatermark"), UseWatermark);
    params.CreateBytesParam(QStringLiteral("Text"), Text.Save());
    return params.Serialize();
}

bool TCameraWatermarkData::Load(const QByteArray& data) {
    TCommParams params;
    if (!camera_fields::LoadRecordBlob(params, data))
        return false;
    // Decoding into a local first means a nested blob that fails returns before either member is
    // assigned.
    TCameraWatermarkText text;
    if (!text.Load(params.ReadBytesParam(u"Text", rmUseDefaultOnException, {})))
        return false;
    UseWatermark = params.ReadBooleanParam(u"UseWatermark", rmUseDefaultOnException, false);
    Text = text;
    return true;
}
