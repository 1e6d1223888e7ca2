/*
 * Turns serialized snapshot records into a laid-out document and hands that document to an export
 * filter. PrepareReport drives the work: ReadRecord fills current_ and currentPicture_,
 * PrintRecord places them as items at fixed positions on a new page, and PrintFooters runs last
 * because it prints the total number of pages. Items reach a page through TMediaPlayerReportPage,
 * which asks the base report's before-print rule about the component and cuts texts to their
 * rectangles. The operator's notes are spread by SplitText over as many pages as they need.
 * GetReport gives the document out only once PrepareReport has finished it.
 */
#include "player/reports/MediaPlayerReport.h"

#include "domain/commands/ProductTexts.h"
#include "foundation/params/CommParams.h"
#include "media/imaging/JPEGPictures.h"
#include "platform/base/DateTimeFormat.h"
#include "player/reports/Code39.h"
#include "ui/controls/FormTexts.h"

#include <QFontMetricsF>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// The page in report pixels: 10 mm margins, bands 718.11 wide.
const double kMargin = 10.0 * ReportPixelsPerMM;
// With a margin of about 37.8 on each side this makes 793.7 report pixels, the 210 mm width of A4.
constexpr double kBandWidth = 718.11;
constexpr double kHeaderHeight = 88.82;
constexpr double kLogoWidth = 120.19;
constexpr double kRowHeight = 22.68;
constexpr double kTitleHeight = 26.0;
constexpr double kLabelWidth = 222.99;
constexpr double kValueWidth = 495.12;
constexpr double kFooterHeight = 83.59;
constexpr double kPictureWidth = 704.0;
constexpr double kPictureHeight = 480.0;
constexpr double kGap = 4.0;
constexpr int kBarHeight = 36;
// The narrowest bar of the bar code is 1/100 inch and every bar starts on a whole 1/100 inch of
// the page, so that a page printed or rendered at 100, 200, 300 or 600 dots per inch gives every
// bar a whole number of dots (bars of uneven dots do not read at 200 dots per inch).
constexpr double kBarUnit = ReportPixelsPerInch / 100.0;
const QColor kGrey(0xD3, 0xD3, 0xD3);

TReportFont Font(int Height, bool Bold = false) {
    TReportFont font;
    font.Height = Height;
    font.Bold = Bold;
    return font;
}

QString DateTimeText(TDateTime Value) {
    // A record without a time (a pane without a camera) prints no date.
    return Value == 0 ? QString() : DateTimeToStr(Value);
}

// One laid-out line: Start is its first character's index in the whole text, so the difference of
// two neighbouring Starts is the length of a line, its break included.
struct TTextLine {
    int Start;
    double Height;
};

// The lines of Text (its line breaks as line separators) laid out in Width, wrapped when Wrap.
std::vector<TTextLine> LayoutLines(const QString& Text, const QFont& Font, double Width, bool Wrap) {
    QTextLayout layout(Text, Font);
    QTextOption option;
    // ManualWrap breaks at line separators alone; the other mode also breaks inside a word when
    // the word is wider than the line.
    option.setWrapMode(Wrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::ManualWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    std::vector<TTextLine> lines;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The width must be set before the line is read: it decides how many characters the line
        // takes, and so its height and where the next createLine begins.
        line.setLineWidth(Width);
        lines.push_back({line.textStart(), line.height()});
    }
    layout.endLayout();
    return lines;
}

// QTextLayout starts a new line at U+2028, not at a newline. One character replaces one character,
// so indexes into the result are also valid in the original text.
QString WithLineSeparators(const QString& Text) {
    QString text = Text;
    text.replace(u'\n', QChar::LineSeparator);
    return text;
}

// Lays text out in the width and cuts it into pieces: the first fits FirstHeight, each next one
// NextHeight. Line breaks of the text are kept.
QStringList SplitText(const QString& Text, const TReportFont& TextFont, double Width, double FirstHeight,
                      double NextHeight) {
    const QString text = WithLineSeparators(Text);
    QStringList pieces;
    double room = FirstHeight;
    double used = 0;
    int start = 0;
    for (const TTextLine& line : LayoutLines(text, TextFont.ToQFont(), Width, true)) {
        // A piece holds at least one line, so a page too low for any line still moves on.
        if (used > 0 && used + line.Height > room) {
            pieces.append(text.mid(start, line.Start - start));
            start = line.Start;
            room = NextHeight;
            used = 0;
        }
        used += line.Height;
    }
    // The remainder is added without a condition, so even an empty text gives one piece and the
    // caller's loop runs at least once.
    pieces.append(text.mid(start));
    for (QString& piece : pieces) {
        // A break left at the end of a piece would be laid out as one more empty line, which
        // FitText would count against the height of the rectangle. Blank lines at a cut or at the
        // end of the text are dropped with it.
        piece.replace(QChar::LineSeparator, u'\n');
        while (piece.endsWith(u'\n'))
            piece.chop(1);
    }
    return pieces;
}

// Keeps a text inside its rectangle: a text whose lines are higher than the rectangle keeps the
// lines that fit from the top (at least one), the last of them cut with "…", and stops wrapping.
void FitText(TReportItem& Item) {
    // The line indexes below refer to this converted copy, so the pieces must be cut from it and
    // not from Item.Text.
    const QString text = WithLineSeparators(Item.Text);
    const QFont font = Item.Font.ToQFont();
    const std::vector<TTextLine> lines =
        LayoutLines(text, font, Item.Rect.width(), (Item.Flags & Qt::TextWordWrap) != 0);
    // The lines that fit, and at least the first.
    std::size_t fitting = 0;
    double height = 0;
    while (fitting < lines.size() &&
           (fitting == 0 || height + lines[fitting].Height <= Item.Rect.height() + 0.01))
        height += lines[fitting++].Height;
    if (fitting == lines.size() && height <= Item.Rect.height() + 0.01)
        return;
    QStringList shown;
    // The lines before the last one shown keep the breaks found by the layout, written out as real
    // newlines. Their own trailing blanks and separators go first, or join would double the break.
    for (std::size_t index = 0; index + 1 < fitting; ++index) {
        QString piece = text.mid(lines[index].Start, lines[index + 1].Start - lines[index].Start);
        while (!piece.isEmpty() && (piece.back().isSpace() || piece.back() == QChar::LineSeparator))
            piece.chop(1);
        shown.append(piece);
    }
    // The last line shown takes the whole remaining text, not just its own part, so that eliding
    // has something to cut and the "…" appears. Separators become blanks because elided text has
    // to stay on one line.
    QString rest = text.mid(lines[fitting - 1].Start);
    rest.replace(QChar::LineSeparator, u' ');
    // A little room, since what shows the page may measure the text a shade wider.
    shown.append(QFontMetricsF(font).elidedText(rest, Qt::ElideRight, Item.Rect.width() - 2));
    Item.Text = shown.join(u'\n');
    // The breaks are now fixed in the text. Wrapping again could split a line that measures
    // slightly wider and push the last one out of the rectangle.
    Item.Flags &= ~int(Qt::TextWordWrap);
}

} // namespace

// ---- The record ---------------------------------------------------------------------------------

QByteArray TMediaPlayerReportData::Serialize() const {
    // Names and types must match those read in Deserialize: its strict reads refuse a record in
    // which one is missing or has another type.
    TCommParams params;
    params.CreateStringParam(QStringLiteral("CompanyName"), CompanyName);
    params.CreateStringParam(QStringLiteral("CameraName"), CameraName);
    params.CreateDateTimeParam(QStringLiteral("CaptureTime"), CaptureTime);
    params.CreateStringParam(QStringLiteral("OperatorName"), OperatorName);
    params.CreateStringParam(QStringLiteral("OperatorNotes"), OperatorNotes);
    params.CreateBytesParam(QStringLiteral("Image"), Image);
    return params.Serialize();
}

bool TMediaPlayerReportData::Deserialize(const QByteArray& Data) {
    try {
        TCommParams params;
        if (!params.Deserialize(Data))
            return false;
        // Filled apart and moved into place after the last read has succeeded, so a failure
        // halfway leaves this object as it was.
        TMediaPlayerReportData record;
        record.CompanyName = params.ReadStringParam(u"CompanyName", rmStrict, QString());
        record.CameraName = params.ReadStringParam(u"CameraName", rmStrict, QString());
        record.CaptureTime = params.ReadDateTimeParam(u"CaptureTime", rmStrict, 0);
        record.OperatorName = params.ReadStringParam(u"OperatorName", rmStrict, QString());
        record.OperatorNotes = params.ReadStringParam(u"OperatorNotes", rmStrict, QString());
        record.Image = params.ReadBytesParam(u"Image", rmStrict, QByteArray());
        *this = std::move(record);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// ---- The report ---------------------------------------------------------------------------------

// Places the items of one page, asking the report's before-print rules for each component.
class TMediaPlayerReportPage {
public:
    // Holds references to the report and to one page, so each page needs an object of its own.
    TMediaPlayerReportPage(const TD_ReportBase& Report, TReportPage& Page) : report_(Report), page_(Page) {}

    void Text(const QString& Name, TReportBandType Band, const QRectF& Rect, const QString& Value,
              const TReportFont& TextFont, int Flags, const QColor& Fill = QColor(), bool Framed = false) {
        // The rule is asked once for the whole component: a refusal drops background, text and
        // frame together. Those that are printed are added in that order.
        if (!report_.HandleOnBeforePrintComponent(Name, Band))
            return;
        if (Fill.isValid())
            Add({rkFill, Band, Name, Rect, {}, {}, 0, Fill, 1.0, {}});
        // Texts keep a small gap to their frame.
        TReportItem text{rkText,    Band, Name, Rect.adjusted(3, 1, -3, -1), Value, TextFont, Flags,
                         Qt::black, 1.0,  {}};
        FitText(text);
        Add(text);
        if (Framed)
            Add({rkFrame, Band, Name, Rect, {}, {}, 0, Qt::black, 1.0, {}});
    }
    void Line(const QString& Name, TReportBandType Band, double Y) {
        if (report_.HandleOnBeforePrintComponent(Name, Band))
            Add({rkLine, Band, Name, QRectF(kMargin, Y, kBandWidth, 0), {}, {}, 0, Qt::black, 1.0, {}});
    }
    // The picture kept in its proportions and centred in Rect.
    void Picture(const QString& Name, TReportBandType Band, const QRectF& Rect, const QImage& Image) {
        // A null picture, such as a logo that is not set or a picture that did not decode, leaves
        // its area empty, and the rule is not asked.
        if (Image.isNull() || !report_.HandleOnBeforePrintComponent(Name, Band))
            return;
        // Example: 1920 x 1080 in the 704 x 480 camera area becomes 704 x 396, with 42 free above
        // and below.
        QSizeF size = QSizeF(Image.size()).scaled(Rect.size(), Qt::KeepAspectRatio);
        const QRectF area(Rect.left() + (Rect.width() - size.width()) / 2,
                          Rect.top() + (Rect.height() - size.height()) / 2, size.width(), size.height());
        Add({rkPicture, Band, Name, area, {}, {}, 0, Qt::black, 1.0, Image});
    }
    void Bars(const QString& Name, TReportBandType Band, QPointF TopLeft, const QString& Code) {
        if (!report_.HandleOnBeforePrintComponent(Name, Band))
            return;
        // Moves the first bar to a whole bar unit of the page; the others follow, as their offsets
        // are multiplied by the same unit. At 96 report pixels to the inch the unit is 0.96, so a
        // left edge of 41.795 is 43.54 units, rounds to 44 and becomes 42.24.
        const double left = std::round(TopLeft.x() / kBarUnit) * kBarUnit;
        for (const TCode39Bar& bar : Code39Bars(Code))
            Add({rkBar,
                 Band,
                 Name,
                 QRectF(left + bar.Left * kBarUnit, TopLeft.y(), bar.Width * kBarUnit, kBarHeight),
                 {},
                 {},
                 0,
                 Qt::black,
                 1.0,
                 {}});
    }

private:
    void Add(TReportItem Item) { page_.Items.push_back(std::move(Item)); }

    const TD_ReportBase& report_;
    TReportPage& page_;
};

TD_MediaPlayerReport::TD_MediaPlayerReport(int RecordCount, bool SaveReportToFile, bool LoadingFromFile)
    : TD_ReportBase(RecordCount, SaveReportToFile, LoadingFromFile),
      texts_(std::make_unique<TFormTexts>(QStringList{QStringLiteral("TD_MediaPlayerReport")})) {}

TD_MediaPlayerReport::~TD_MediaPlayerReport() = default;

QString TD_MediaPlayerReport::Text(const char* Key) const {
    return texts_->Text(QString::fromLatin1(Key));
}

QVariant TD_MediaPlayerReport::GetValue(const QString& Name) const {
    QVariant value;
    // The base report answers first, so a name it knows never reaches the lookups below.
    if (HandleOnGetBaseValue(Name, value))
        return value;
    // These names stand for the printed captions, not for the record's values: "OperatorName"
    // gives the caption, while "ValueOperatorName" gives the operator of the current record.
    // "CameraName" is a value and "Camera" its caption.
    static const struct {
        const char* Variable;
        const char* Key;
    } kTexts[] = {
        {"SecurityImagePrint", "IDS_1"}, {"ImageDetails", "IDS_2"}, {"Camera", "IDS_3"},
        {"CaptureDateTime", "IDS_4"},    {"OperatorName", "IDS_5"}, {"PrintDateTime", "IDS_6"},
        {"OperatorNotes", "IDS_7"},      {"PageNumber", "IDS_8"},   {"AuthenticationCode", "IDS_9"},
    };
    const auto is = [&Name](const char* Variable) {
        return Name.compare(QLatin1String(Variable), Qt::CaseInsensitive) == 0;
    };
    if (is("CompanyName"))
        return current_.CompanyName;
    for (const auto& entry : kTexts)
        if (is(entry.Variable))
            return Text(entry.Key);
    if (is("ProjectName"))
        return GetProductTitle();
    if (is("ValueCaptureDateTime"))
        return current_.CaptureTime;
    if (is("ValueOperatorName"))
        return current_.OperatorName;
    if (is("ValuePrintDateTime"))
        return IssueDate;
    if (is("ValueOperatorNotes"))
        return current_.OperatorNotes;
    if (is("CameraName"))
        return current_.CameraName;
    return {};
}

// PrepareReport clears prepared_ before it empties the document and sets it after the footers, so
// a half-built document is not given out.
const TReportDocument* TD_MediaPlayerReport::GetReport() {
    return prepared_ ? &document_ : nullptr;
}

void TD_MediaPlayerReport::ReadRecord(int Index) {
    QByteArray data;
    bool success = false;
    ReadRecordData(Index, data, success);
    TMediaPlayerReportData record;
    // Returns before anything is changed, so current_ and currentPicture_ keep belonging to the
    // same record. If the first record fails, both are still empty.
    if (!success || !record.Deserialize(data))
        return;
    current_ = std::move(record);
    // Cleared first because a record without picture bytes skips the decoding and would otherwise
    // show the previous record's picture. A failed decode clears it again, whatever it left there.
    currentPicture_ = QImage();
    if (!current_.Image.isEmpty() && !DecodeJPEGToBitmap(current_.Image, currentPicture_, vdJPEGIPP))
        currentPicture_ = QImage();
    // Passes on the bytes as they were received, not a new serialization, and only after they have
    // proved to be a readable record.
    AppendRecordData(data);
}

bool TD_MediaPlayerReport::PrepareReport(bool Exporting, bool PlainExportation) {
    if (!TD_ReportBase::PrepareReport(Exporting, PlainExportation))
        return false;
    prepared_ = false;
    document_ = TReportDocument();
    // One record after the other, as long as the report is not cancelled and the reads go on;
    // never a read past the last record.
    for (int index = 0; index < RecordCount; ++index) {
        // The stop is tested after the read, so the record read just before it gets no page. If
        // the report is cancelled while record 2 is read, the pages of records 0 and 1 remain,
        // still get their footers, and the method returns true.
        ReadRecord(index);
        if (Cancelled || !CanReadNextRecord())
            break;
        PrintRecord();
        SetProgress(index + 1, RecordCount);
    }
    PrintFooters();
    prepared_ = true;
    return true;
}

void TD_MediaPlayerReport::PrintRecord() {
    // Bottom limit for the notes; PrintFooters computes the same value for its line, and the two
    // must stay equal. On A4, 1122.5 high, it is about 1001.1.
    const double footerTop = document_.PageSize.height() - kMargin - kFooterHeight;
    document_.Pages.emplace_back();
    TMediaPlayerReportPage page(*this, document_.Pages.back());
    const int center = Qt::AlignVCenter | Qt::TextWordWrap;
    double y = kMargin;

    // Master data: company, logo, line, title, picture.
    page.Text(QStringLiteral("Memo1"), rbMasterData,
              QRectF(kMargin, y, kBandWidth - kLogoWidth - kGap, kHeaderHeight), current_.CompanyName,
              Font(29), Qt::AlignLeft | center);
    // Placed against the right edge of the band; Memo1 is narrower by the logo's width and a gap,
    // so a long company name does not run under it.
    page.Picture(QStringLiteral("imgHeader"), rbMasterData,
                 QRectF(kMargin + kBandWidth - kLogoWidth, y, kLogoWidth, kHeaderHeight), Logo.Image);
    y += kHeaderHeight + kGap;
    page.Line(QStringLiteral("Line1"), rbMasterData, y);
    y += kGap;
    page.Text(QStringLiteral("Memo2"), rbMasterData, QRectF(kMargin, y, kBandWidth, kTitleHeight),
              GetValue(QStringLiteral("SecurityImagePrint")).toString(), Font(15, true),
              Qt::AlignLeft | center, kGrey, true);
    y += kTitleHeight + kGap;
    page.Picture(QStringLiteral("imgCamera"), rbMasterData,
                 QRectF(kMargin + (kBandWidth - kPictureWidth) / 2, y, kPictureWidth, kPictureHeight),
                 currentPicture_);
    y += kPictureHeight;

    // Child band: a spacer, then the details.
    y += kRowHeight;
    page.Text(QStringLiteral("Memo3"), rbChild, QRectF(kMargin, y, kBandWidth, kRowHeight),
              GetValue(QStringLiteral("ImageDetails")).toString(), Font(15, true), Qt::AlignLeft | center,
              kGrey, true);
    y += kRowHeight;
    const struct {
        const char* Label;
        QString Value;
    } rows[] = {
        {"Camera", current_.CameraName},
        {"CaptureDateTime", DateTimeText(current_.CaptureTime)},
        {"OperatorName", current_.OperatorName},
        {"PrintDateTime", DateTimeText(IssueDate)},
    };
    // The four rows take Memo4 to Memo11, a label and a value each. The before-print rule is asked
    // by these names, so adding or reordering rows changes which name a row answers to.
    int memo = 4;
    for (const auto& row : rows) {
        page.Text(QStringLiteral("Memo%1").arg(memo++), rbChild, QRectF(kMargin, y, kLabelWidth, kRowHeight),
                  GetValue(QString::fromLatin1(row.Label)).toString(), Font(13, true), Qt::AlignLeft | center,
                  kGrey, true);
        page.Text(QStringLiteral("Memo%1").arg(memo++), rbChild,
                  QRectF(kMargin + kLabelWidth, y, kValueWidth, kRowHeight), row.Value, Font(13),
                  Qt::AlignLeft | center, QColor(), true);
        y += kRowHeight;
    }
    page.Text(QStringLiteral("Memo14"), rbChild, QRectF(kMargin, y, kBandWidth, kRowHeight),
              GetValue(QStringLiteral("OperatorNotes")).toString(), Font(15, true), Qt::AlignLeft | center,
              kGrey, true);
    y += kRowHeight;

    // The notes stretch to their text; what does not fit goes on to the next pages.
    const TReportFont notesFont = Font(13);
    // Must equal the width that Text leaves after its inset of 3 on each side. Otherwise SplitText
    // would count other lines than FitText does, and notes could be cut at the end of a page.
    const double notesWidth = kBandWidth - 6;
    // A text lies 1 pixel inside its rectangle at the top and at the bottom.
    const QStringList pieces = SplitText(current_.OperatorNotes, notesFont, notesWidth,
                                         footerTop - kGap - y - 2, footerTop - kGap - kMargin - 2);
    for (int piece = 0; piece < pieces.size(); ++piece) {
        // The first piece stays on the record's own page below the details; a further page carries
        // just notes, and later its footer.
        if (piece > 0) {
            document_.Pages.emplace_back();
            y = kMargin;
        }
        // Made anew for each piece, since page above still refers to the record's first page.
        TMediaPlayerReportPage notes(*this, document_.Pages.back());
        notes.Text(QStringLiteral("Memo15"), rbChild, QRectF(kMargin, y, kBandWidth, footerTop - kGap - y),
                   pieces[piece], notesFont, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap);
    }
}

void TD_MediaPlayerReport::PrintFooters() {
    const double top = document_.PageSize.height() - kMargin - kFooterHeight;
    // This name is not among those GetValue looks up itself, so the code comes from the base
    // report; if the base has none, the text is empty.
    const QString code = GetValue(QStringLiteral("VerificationCodeValue")).toString();
    const QString label = GetValue(QStringLiteral("AuthenticationCode")).toString();
    const QString project = GetValue(QStringLiteral("ProjectName")).toString();
    const QString pageNumber = GetValue(QStringLiteral("PageNumber")).toString();
    // Counted when the pages are complete, with those added for long notes, so numbering runs
    // through the whole report and not per record.
    const int total = document_.PageCount();
    for (int index = 0; index < total; ++index) {
        TMediaPlayerReportPage page(*this, document_.Pages[std::size_t(index)]);
        page.Line(QStringLiteral("Line2"), rbPageFooter, top);
        // This text is 400 wide and the right-hand ones are 300, which leaves about 18 of the band
        // between them.
        page.Text(QStringLiteral("lblAuthenticationCode"), rbPageFooter, QRectF(kMargin, top + 2, 400, 18),
                  label, Font(11, true), Qt::AlignLeft | Qt::AlignVCenter);
        // Bars run from top + 22 to top + 58 and the readable code from there to top + 76, inside
        // the footer's 83.59.
        page.Bars(QStringLiteral("bcAuthenticationCode"), rbPageFooter, QPointF(kMargin + 4, top + 22), code);
        // Uses the bars' component name, so a rule that hides the bars hides the readable code
        // too. The rectangle begins 4 before the bars' nominal left edge and is 8 wider than they
        // are, which centres the code under them.
        page.Text(QStringLiteral("bcAuthenticationCode"), rbPageFooter,
                  QRectF(kMargin, top + 22 + kBarHeight, Code39Width(code) * kBarUnit + 8, 18), code,
                  Font(11), Qt::AlignHCenter | Qt::AlignVCenter);
        page.Text(QStringLiteral("Memo16"), rbPageFooter,
                  QRectF(kMargin + kBandWidth - 300, top + 2, 300, 18), project, Font(11, true),
                  Qt::AlignRight | Qt::AlignVCenter);
        page.Text(QStringLiteral("Memo17"), rbPageFooter,
                  QRectF(kMargin + kBandWidth - 300, top + 22, 300, 18),
                  QStringLiteral("%1 %2 / %3").arg(pageNumber).arg(index + 1).arg(total), Font(11, true),
                  Qt::AlignRight | Qt::AlignVCenter);
    }
}

void TD_MediaPlayerReport::ExportReport(TReportExportFilter& Filter) {
    const QString title = GetValue(QStringLiteral("SecurityImagePrint")).toString();
    // The title is a member of the concrete PDF and HTML filters, hence the casts. It must be set
    // before Export; a filter of another type is run without one.
    if (auto* pdf = dynamic_cast<TReportPDFExport*>(&Filter))
        pdf->Title = title;
    if (auto* html = dynamic_cast<TReportHTMLExport*>(&Filter))
        html->Title = title;
    Filter.Export(document_);
}
