// TReportPreviewControl: the control that shows a prepared report (TReportDocument): the pages one
// under the other at a zoom, an outline of the pages, thumbnails, paging, finding a text and
// printing on the system's printers. TF_ReportPreview ("Visualização do Relatório"): the window
// around it, with its toolbar and keys.
//
// Contract:
//  1. Widgets of the main thread. The control shows a document it does not own; the document must
//     outlive the control's use of it (SetDocument(nullptr) lets go of it).
//  2. Zoom is a factor (1 = 100 %), kept between 0.1 and 10. The page-width and whole-page modes
//     fit the view and follow its size until a zoom factor is set.
//  3. Find looks for a text in the page texts without regard to case, from the first page or
//     after the last match; a match becomes the current page and is marked. No match: false and
//     nothing moves.
//  4. Print asks for a printer in the system's print dialog (or uses the printer given) and
//     prints every page, each scaled from report pixels to the printer's resolution. A printer
//     that cannot be started raises EInvalidOp "Cannot print the report".
//  5. The toolbar's pictures are drawn by the program, so they show whatever fonts the machine has.
//  6. Keys of the window (key preview): F3 finds (asks the text first when none is kept) or finds
//     next; Home, Left, Right, End page; keypad + and - zoom; Ctrl+P prints.
#pragma once

#include <QDialog>
#include <QWidget>

#include <functional>
#include <memory>

class QComboBox;
class QListWidget;
class QPrinter;
class QScrollArea;
class QToolButton;
class TFormTexts;
class TReportDocument;
class TReportPageView;

enum TReportZoomMode { zmDefault, zmPageWidth, zmWholePage };

class TReportPreviewControl : public QWidget {
public:
    explicit TReportPreviewControl(QWidget* Parent = nullptr);
    ~TReportPreviewControl() override;

    void SetDocument(const TReportDocument* Document);
    const TReportDocument* Document() const { return document_; }

    double Zoom() const { return zoom_; }
    void SetZoom(double Value);
    TReportZoomMode ZoomMode() const { return zoomMode_; }
    void SetZoomMode(TReportZoomMode Mode);

    int PageNo() const { return pageNo_; }
    int PageCount() const;
    void SetPageNo(int Index);
    void First();
    void Prior();
    void Next();
    void Last();

    bool Find(const QString& Text, bool FromTop);
    bool FindNext();
    // The page and the item of the last match (-1 when none).
    int FoundPage() const { return foundPage_; }
    int FoundItem() const { return foundItem_; }

    bool ThumbnailVisible() const;
    void SetThumbnailVisible(bool Value);
    bool OutlineVisible() const;

    void Print(QPrinter* Printer = nullptr);
    void MouseWheelScroll(int Delta, Qt::KeyboardModifiers Shift, QPoint Pos);

    QListWidget* Outline() const { return outline_; }
    QListWidget* Thumbnails() const { return thumbnails_; }
    QScrollArea* View() const { return scroll_; }

protected:
    void resizeEvent(QResizeEvent* Event) override;

private:
    friend class TReportPageView;
    void Relayout();
    void ApplyFitZoom();
    void ScrollToPage(int Index);
    void PageScrolled();
    void FillLists();

    const TReportDocument* document_ = nullptr;
    double zoom_ = 1.0;
    TReportZoomMode zoomMode_ = zmDefault;
    int pageNo_ = 0;
    QString findText_;
    int foundPage_ = -1;
    int foundItem_ = -1;
    QListWidget* outline_ = nullptr;
    QListWidget* thumbnails_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    TReportPageView* pages_ = nullptr;
    bool following_ = false;
};

class TF_ReportPreview : public QDialog {
public:
    explicit TF_ReportPreview(QWidget* AOwner = nullptr);
    ~TF_ReportPreview() override;

    // The text that F3 and "Procurar próximo" look for.
    const QString& SearchText() const { return searchText_; }
    // Asks the search text ("Localizar"); tests replace the input dialog here.
    std::function<bool(QWidget* Parent, const QString& Caption, QString& Text)> AskSearchText;

    TReportPreviewControl* frxPreview = nullptr;
    QWidget* pnlToolbar = nullptr;
    QToolButton* btnPrint = nullptr;
    QToolButton* btnThumbnail = nullptr;
    QToolButton* btnPageFirst = nullptr;
    QToolButton* btnPagePrior = nullptr;
    QToolButton* btnPageNext = nullptr;
    QToolButton* btnPageLast = nullptr;
    QToolButton* btnFind = nullptr;
    QToolButton* btnFindNext = nullptr;
    QToolButton* btnZoomIn = nullptr;
    QToolButton* btnZoomOut = nullptr;
    QComboBox* cbZoom = nullptr;

    void cbZoomChange();
    void btnFindClick();
    void btnFindNextClick();

    // The window's keys (contract 5); true when the key was one of them.
    bool HandleKey(int Key, Qt::KeyboardModifiers Modifiers);

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
    void wheelEvent(QWheelEvent* Event) override;
    void showEvent(QShowEvent* Event) override;

private:
    // A toolbar button with its hint and its drawn picture (an icon of the unit).
    QToolButton* NewButton(const QString& Hint, int Icon);

    std::unique_ptr<TFormTexts> texts_;
    QString searchText_;
};
