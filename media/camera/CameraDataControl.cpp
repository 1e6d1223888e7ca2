// The tables of the rights, PTZ, I/O and events branches of the camera record.
#include "media/camera/CameraData.h"

#include "domain/base/ManualEvents.h"
#include "foundation/util/PackedStrings.h"

// clang-format off
// ---- Rights -------------------------------------------------------------------------------------

KESTROVA_CAMERA_FIELDS(TCameraDataRightsData,
    CAMERA_FIELD(Users, wmAll, QString()),
    CAMERA_FIELD(UserGroups, wmAll, QString()))

KESTROVA_CAMERA_FIELDS(TCameraDataRightsAudio,
    CAMERA_SEGMENT(Listen, wmFull),
    CAMERA_SEGMENT(Speak, wmFull))

KESTROVA_CAMERA_FIELDS(TCameraDataRights,
    CAMERA_SEGMENT(Playback, wmFull),
    CAMERA_SEGMENT(LiveView, wmFull),
    CAMERA_SEGMENT(PTZ, wmFull),
    CAMERA_SEGMENT(Audio, wmFull))

// ---- PTZ ----------------------------------------------------------------------------------------

KESTROVA_CAMERA_FIELDS(TCameraDataPTZOperationSchedule,
    CAMERA_FIELD(Schedule, wmFullView, QByteArray()),
    CAMERA_FIELD(ExcludedUserGroups, wmFullView, QString()),
    CAMERA_FIELD(ExcludedUsers, wmFullView, QString()))

KESTROVA_CAMERA_FIELDS(TCameraDataPTZUsageData,
    CAMERA_FIELD(UsageTime, wmFull, 60),
    CAMERA_FIELD(KeepLastUser, wmFull, false))

KESTROVA_CAMERA_FIELDS(TCameraDataPTZLockData,
    CAMERA_FIELD(UnlockTimer, wmFull, false),
    CAMERA_FIELD(UnlockTime, wmFull, 120),
    CAMERA_FIELD(UnlockOnDeselect, wmFullView, true))

KESTROVA_CAMERA_FIELDS(TCameraDataPTZPatrolData,
    CAMERA_FIELD(Active, wmFullView, true),
    CAMERA_FIELD(ResumeOnExit, wmFullView, true),
    CAMERA_FIELD(AllowStop, wmFullView, false),
    CAMERA_FIELD(Schemes, wmFullView, QByteArray()),
    CAMERA_FIELD(ResumeAfterTime, wmFull, true),
    CAMERA_FIELD(ResumeAfterTimeInt, wmFull, 60),
    CAMERA_FIELD(Schedule, wmFull, QByteArray()))

KESTROVA_CAMERA_FIELDS(TCameraDataPTZAuxiliaryData,
    CAMERA_FIELD(List, wmFullView, QByteArray()))

KESTROVA_CAMERA_FIELDS(TCameraDataPTZJoystickAdjust,
    CAMERA_FIELD(Delay, wmFullView, 200),
    CAMERA_FIELD(PanScale, wmFullView, (TScale{1, 80})),
    CAMERA_FIELD(TiltScale, wmFullView, (TScale{1, 80})),
    CAMERA_FIELD(ZoomScale, wmFullView, (TScale{1, 80})),
    CAMERA_FIELD(FocusScale, wmFullView, (TScale{1, 80})),
    CAMERA_FIELD(IrisScale, wmFullView, (TScale{1, 80})))

KESTROVA_CAMERA_FIELDS(TCameraDataPTZ,
    CAMERA_FIELD(Activate, wmFullView, true),
    CAMERA_FIELD(PTZType, wmFullView, ptzInternal),
    CAMERA_FIELD(Driver, wmFullView, QString()),
    CAMERA_FIELD(ID485, wmFullView, 0),
    CAMERA_FIELD(COMPort, wmFullView, 1),
    CAMERA_FIELD(Presets, wmFullView, QString()),
    CAMERA_FIELD(Home, wmFullView, -1),
    CAMERA_SEGMENT(OperationSchedule, wmFullView),
    CAMERA_SEGMENT(Usage, wmFull),
    CAMERA_SEGMENT(Lock, wmFullView),
    CAMERA_SEGMENT(Patrol, wmFullView),
    CAMERA_SEGMENT(Auxiliary, wmFullView),
    CAMERA_SEGMENT(Joystick, wmFullView))

// ---- I/O ----------------------------------------------------------------------------------------

KESTROVA_CAMERA_FIELDS(TCameraDataIOInput,
    CAMERA_FIELD(InputEvents, wmFull, QString()),
    CAMERA_FIELD(PoolingInterval, wmFull, 2000),
    CAMERA_FIELD(Timeout, wmFull, 10000),
    CAMERA_FIELD(Scheduling, wmFull, QByteArray()))

KESTROVA_CAMERA_FIELDS(TCameraDataIOOutput,
    CAMERA_FIELD(Scripts, wmFull, QString()))

KESTROVA_CAMERA_FIELDS(TCameraDataIO,
    CAMERA_SEGMENT(Input, wmFull),
    CAMERA_SEGMENT(Output, wmFull),
    CAMERA_FIELD(VPorts, wmFull, TVirtualIOData()))

// ---- Events -------------------------------------------------------------------------------------

KESTROVA_CAMERA_FIELDS(TCameraDataEventsCommunicationFailure,
    CAMERA_FIELD(Activate, wmFull, true),
    CAMERA_FIELD(FailureTime, wmFull, 60),
    CAMERA_FIELD(Retrigger, wmFull, true),
    CAMERA_FIELD(EventActions, wmFull, TEventActions()))

KESTROVA_CAMERA_FIELDS(TCameraDataEventsCommunicationRestore,
    CAMERA_FIELD(Activate, wmFull, true),
    CAMERA_FIELD(TriggerOnFailureOnly, wmFull, true),
    CAMERA_FIELD(EventActions, wmFull, TEventActions()))

KESTROVA_CAMERA_FIELDS(TCameraDataEventsCommunication,
    CAMERA_SEGMENT(Failure, wmFull),
    CAMERA_SEGMENT(Restored, wmFull))

KESTROVA_CAMERA_FIELDS(TCameraDataEventsRecordingError,
    CAMERA_FIELD(Activate, wmFull, true),
    CAMERA_FIELD(RearmTime, wmFull, 3600),
    CAMERA_FIELD(EventActions, wmFull, TEventActions()))

KESTROVA_CAMERA_FIELDS(TCameraDataEventsRecordingRestored,
    CAMERA_FIELD(Activate, wmFull, true),
    CAMERA_FIELD(EventActions, wmFull, TEventActions()))

KESTROVA_CAMERA_FIELDS(TCameraDataEventsRecording,
    CAMERA_SEGMENT(Failure, wmFull),
    CAMERA_SEGMENT(Restored, wmFull))

KESTROVA_CAMERA_FIELDS(TCameraDataEventsMotionDetection,
    CAMERA_FIELD(Activate, wmFull, false),
    CAMERA_FIELD(RearmTime, wmFull, 10),
    CAMERA_FIELD(RearmTimeEmail, wmFull, 300),
    CAMERA_FIELD(Scheduling, wmFull, QByteArray()),
    CAMERA_FIELD(EventActions, wmFull, TEventActions()))

KESTROVA_CAMERA_FIELDS(TCameraDataEventsAudioDetectionData,
    CAMERA_FIELD(Activate, wmFull, false),
    CAMERA_FIELD(Threshold, wmFull, 50),
    CAMERA_FIELD(DetectionTime, wmFull, 1.0),
    CAMERA_FIELD(Scheduling, wmFull, QByteArray()),
    CAMERA_FIELD(EventActions, wmFull, TEventActions()))

KESTROVA_CAMERA_FIELDS(TCameraDataEventsAudioDetection,
    CAMERA_SEGMENT(High, wmFull),
    CAMERA_SEGMENT(Low, wmFull))

KESTROVA_CAMERA_FIELDS(TCameraDataEventsDeviceEvents,
    CAMERA_FIELD(Activate, wmFull, false),
    CAMERA_FIELD(Events, wmFull, QByteArray()))

KESTROVA_CAMERA_FIELDS(TCameraDataEvents,
    CAMERA_FIELD(ManualEvents, wmFullView, QString()).InViewAs(&TCameraDataEvents::MakeLiveViewManualEvents),
    CAMERA_SEGMENT(Communication, wmFull),
    CAMERA_SEGMENT(Recording, wmFull),
    CAMERA_SEGMENT(MotionDetection, wmFull),
    CAMERA_SEGMENT(AudioDetection, wmFull),
    CAMERA_SEGMENT(DeviceEvents, wmFull))
// clang-format on

QString TCameraDataEvents::MakeLiveViewManualEvents() const {
    // The field table hands this method to InViewAs for the ManualEvents field, so its result is
    // what a viewing client gets under that name, while cdsFull carries the stored text itself.
    // The events are parsed into a local array and the method is const, so building the reduced
    // text leaves the record as it was, and a later full write still has the actions.
    TManualEventArray events;
    // Whatever the text gives is listed, even when a later event could not be read.
    ParseManualEventsText(ManualEvents, events, mtCompressedBase64);
    // The count is taken from the array after parsing, so it has to stay below the parse call;
    // taken earlier it would be 0. Because the loop below runs over the same array, the number
    // after "CO:" agrees with the number of "EV" items that follow. With no events the list holds
    // the single item "CO:0".
    QStringList items{QStringLiteral("CO:") + QString::number(events.size())};
    // The array index starts at 0 and the written position at 1: with three events, i runs 0, 1, 2
    // and the items are numbered EV1, EV2, EV3. The array's order is kept, and since items are
    // told apart by position, two events with the same name both stay in the list.
    for (qsizetype i = 0; i < events.size(); ++i) {
        // Each event is packed on its own first, and that text becomes one item of the outer list,
        // so a reader has to unpack twice. For the first event, named Gate with the description
        // Open gate, the item is "EV1:" followed by the packed list of "NO:Gate" and "DE:Open
        // gate". An empty name or description still gives its bare prefix, so the inner list has
        // two entries for each event. Only these two members are copied; whatever else is added
        // here also reaches viewing clients.
        items.append(QStringLiteral("EV") + QString::number(i + 1) + u':' +
                     PackStringList({QStringLiteral("NO:") + events[i].Name,
                                     QStringLiteral("DE:") + events[i].Description}));
    }
    // The outer list has one item more than there are events: two events give "CO:2", then the EV1
    // item, then the EV2 item. The count goes first, so a reader knows how many events to expect
    // before it reaches them. Without events, a list of one item is packed here, not an empty
    // list.
    return PackStringList(items);
}
