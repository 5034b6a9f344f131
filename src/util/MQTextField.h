#pragma once

#include <QLabel>

#include <functional>

// A one-line text field that shows its text shortened to fit its width, cut
// behind one ellipsis (U+2026) at the start, at the end, or right after the
// host part of an address and then at the end. The field's text never
// changes for its users; the shortened form is worked out at the first
// drawing after a change of text, font, method or width, and kept.
class MQTextField : public QLabel
{
    Q_OBJECT
public:
    enum TruncationMethod {
        TruncateNone = 0,
        TruncateStart = 1,
        TruncateEnd = 2,
        TruncateAddress = 3,
    };

    explicit MQTextField(QWidget *parent = nullptr);
    explicit MQTextField(const QString &text, QWidget *parent = nullptr);
    ~MQTextField() override;

    // 0 none (also any value not listed), 1 start, 2 end, 3 address.
    void setTruncationMethod(int method);
    int truncationMethod() const;
    // Forgets the shortened text.
    void flushCache();
    // The text's width in the field's font.
    double widthOfString(const QString &string) const;

    void setStringValue(const QString &text);
    QString stringValue() const;
    // What the field shows at `width` (the text drawn last when that is the
    // width drawn at last).
    QString truncatedString(int width);

    // The shortened `text` for `availableWidth` by `method`, with `width`
    // measuring a candidate. Each cut shortens the text by one character and
    // leaves a single ellipsis.
    static QString truncate(const QString &text, int method, double availableWidth,
                            const std::function<double(const QString &)> &width);

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    double availableWidth(int width) const;

    QString mTruncatedString;
    bool mHasTruncatedString = false;
    QString mTruncatedSource;
    int mTruncationMethod = 0;
    double mLastDrawnWidth = -1.0;
};
