#pragma once
// The page dialog: which page of a PDF or multi-page TIFF to open (with small previews), and
// the resolution a PDF page is rendered at.

#include "model/services.h"

#include <QDialog>

class QLabel;
class QListWidget;
class QPushButton;
class QSpinBox;
class QTimer;

namespace pm {

class PagedDocument;

class TPageForm : public QDialog {
    Q_OBJECT
public:
    explicit TPageForm(QWidget* parent = nullptr);

    // Shows the pages of `doc`, starting at `choice`; true with the user's choice on OK.
    bool choose(PagedDocument& doc, PageChoice& choice);
    // Fills the dialog without showing it (tests drive it through its controls).
    void fill(PagedDocument& doc, const PageChoice& choice);
    PageChoice current() const;

    QLabel* PageLabel;
    QListWidget* PageList;
    QLabel* DpiLabel;
    QSpinBox* DpiEd;
    QLabel* SizeCaption;
    QLabel* SizeLabel;
    QLabel* TooLargeLabel;
    QPushButton* OkBtn;
    QPushButton* CancelBtn;

private:
    void updateSize();
    void nextThumbnail();

    PagedDocument* doc_ = nullptr;
    QTimer* thumbs_;
    int nextThumb_ = 0;
};

} // namespace pm
