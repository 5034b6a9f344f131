#pragma once

#include <QSizeF>

namespace kit {

class LayoutManager;

// The base of the views that show containers, known here only as the
// container's back pointer.
class TextView
{
protected:
    TextView() = default;
    ~TextView() = default;
};

// One box of a chain that a layout manager pours text into: its size in
// points and the padding kept free at both ends of each line. Lines are laid
// from the container's top-left corner (y grows downwards). A container that
// changes size tells its layout manager, which lays out again from it on.
//
// The container belongs to whoever made it (a text view, or a text content
// for a container no view shows); it leaves its layout manager when it goes.
class TextContainer
{
public:
    // The default size is as large as a text can get.
    explicit TextContainer(QSizeF size = QSizeF(10000000.0, 10000000.0));
    ~TextContainer();
    TextContainer(const TextContainer &) = delete;
    TextContainer &operator=(const TextContainer &) = delete;

    QSizeF size() const { return m_size; }
    // Negative or non-finite extents count as 0.
    void setSize(QSizeF size);
    qreal width() const { return m_size.width(); }
    qreal height() const { return m_size.height(); }

    // Free room at both ends of every line; 5 points by default.
    qreal lineFragmentPadding() const { return m_lineFragmentPadding; }
    void setLineFragmentPadding(qreal padding);

    // The layout manager whose chain holds the container (null when none).
    LayoutManager *layoutManager() const { return m_layoutManager; }

    // The view that shows the container: a back pointer, not owned; the view
    // clears it when it goes.
    TextView *textView() const { return m_textView; }
    void setTextView(TextView *view) { m_textView = view; }

private:
    friend class LayoutManager;
    QSizeF m_size;
    qreal m_lineFragmentPadding = 5.0;
    LayoutManager *m_layoutManager = nullptr;
    TextView *m_textView = nullptr;
};

} // namespace kit
