#pragma once

// The text view of the in-place editor: a QTextEdit over a copy of one text
// content's whole text. The text comes in and goes out through the text
// system's converter (positions in the editor are indexes in the text), lone
// attachments get lines as tall as their cells, as the typesetter makes them
// on the pages, and links stay inert.
//
// Every change of the text is logged, in order, as the range it replaced (in
// the text as it was just before the change) and the length of what replaced
// it, as QTextDocument::contentsChange reports it: a change of formats only
// replaces a range by as many characters (net change 0), so the anchors of
// in-line tables stay put.
//
// The view paints its background colour and a tiled background image behind
// the text, and draws its own caret, white on dark backgrounds and black on
// light ones (QTextEdit has no caret colour of its own). Keypad Enter asks to
// approve the edit (approveRequested); Return breaks the line.

#include "kit/core/Range.h"
#include "kit/text/AttributedString.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QTextEdit>
#include <QTimer>

class PFEditTextView : public QTextEdit
{
    Q_OBJECT

public:
    // One logged change: `range` was replaced by `replacementLength`
    // characters.
    struct Edit
    {
        kit::Range range;
        qsizetype replacementLength = 0;
        qsizetype netChange() const { return replacementLength - range.length; }
        bool operator==(const Edit &) const = default;
    };

    explicit PFEditTextView(QWidget *parent = nullptr);
    ~PFEditTextView() override;

    // The text, through the converter. Setting it logs nothing.
    void setAttributedString(const kit::AttributedString &text);
    kit::AttributedString attributedString() const;
    qsizetype textLength() const;

    // The selection in character indexes (clipped to the text). Image cells
    // of the text learn whether they lie in it.
    kit::Range selectedRange() const;
    void setSelectedRange(kit::Range range);

    // Empties the edit log; what changes from now on is logged.
    void beginEditing();
    const QList<Edit> &edits() const { return mEdits; }

    // The key actions that can open the editor.
    void deleteBackward();
    void deleteForward();
    void insertText(const QString &text);

    // Lays the text out as far as the view shows it, so that scrolling and
    // line queries answer at once.
    void sizeToFit();
    // The rectangle of the line holding the character at `index` (the last
    // character when past the end), in the coordinates of the whole text.
    QRectF lineFragmentRectForCharacterAtIndex(qsizetype index) const;
    // Makes `point` of the whole text the top-left corner of what is shown.
    void scrollToPoint(QPointF point);
    QPointF scrollPosition() const;

    // Background: an invalid colour draws none; a null image tiles nothing.
    QColor backgroundColor() const { return mBackgroundColor; }
    void setBackgroundColor(const QColor &color);
    QImage backgroundImage() const { return mBackgroundImage; }
    void setBackgroundImage(const QImage &image);

    // The caret: drawn in its colour while the view has the keyboard and the
    // selection is empty, blinking at the application's cursor flash time;
    // tests drive the blink through setInsertionPointVisible.
    QColor insertionPointColor() const { return mInsertionPointColor; }
    void setInsertionPointColor(const QColor &color);
    bool insertionPointVisible() const { return mCaretOn; }
    void setInsertionPointVisible(bool on);
    QTimer *caretTimer() { return &mCaretTimer; }
    // The caret's rectangle in viewport coordinates.
    QRect insertionPointRect() const;

    // A click on a link does nothing.
    void clickedOnLink(const QString &link, qsizetype index);

signals:
    // Keypad Enter: the user approves the edit.
    void approveRequested();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void logChange(int position, int charsRemoved, int charsAdded);
    void selectionMoved();
    void updateImageSelection(kit::Range selection);
    void drawBackground(QPainter *painter, const QRect &dirty);
    bool shouldDrawInsertionPoint() const;
    void breakLine();

    QList<Edit> mEdits;
    bool mLogging = false;
    QColor mBackgroundColor = Qt::white;
    QImage mBackgroundImage;
    QColor mInsertionPointColor = Qt::black;
    bool mCaretOn = true;
    QTimer mCaretTimer;
    QRect mLastCaretRect;
    kit::Range mImageSelection;
};
