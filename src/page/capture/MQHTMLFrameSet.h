#pragma once

// A frameset: its row and column constraints, border and spacing, and its
// frames in document order, each an MQHTMLFrame or a nested MQHTMLFrameSet.
// It also gathers, across all its frames, the visible text, links, media,
// character set and loaded state. Archived by position (seven objects, then
// border and spacing).

#include "kit/archive/Archivable.h"
#include "page/capture/PFSharedDataController.h"

#include <QList>
#include <QMap>
#include <QStringList>
#include <QVariantMap>

#include <memory>
#include <optional>

class MQHTTPObject;

class MQHTMLFrameSet : public kit::Archivable
{
public:
    using ResourceDictionary = QMap<QString, PFSharedDataController::Bytes>;
    // Constraint types: 0 relative ("*"), 1 pixels, 2 percent.
    enum ConstraintType : qint32 { Relative = 0, Pixels = 1, Percent = 2 };

    MQHTMLFrameSet();
    ~MQHTMLFrameSet() override;

    // MQHTMLFrame and nested MQHTMLFrameSet objects.
    const QList<kit::ArchivableRef> &frames() const { return mFrames; }
    void appendFrame(kit::ArchivableRef frame) { mFrames.append(std::move(frame)); }
    int numberOfRows() const { return int(mRowConstraintTypes.size()); }
    int numberOfColumns() const { return int(mColumnConstraintTypes.size()); }
    int numberOfFrames() const { return int(mFrames.size()); }

    qint32 frameBorderPixels() const { return mFrameBorderPixels; }
    void setFrameBorderPixels(qint32 pixels) { mFrameBorderPixels = pixels; }
    qint32 frameSpacingPixels() const { return mFrameSpacingPixels; }
    void setFrameSpacingPixels(qint32 pixels) { mFrameSpacingPixels = pixels; }

    void setUpRowsFromString(const QString &text);
    void setUpColumnsFromString(const QString &text);
    static void parseStringList(const QString &text, QList<qint32> *values, QList<qint32> *types);
    void assignPercentagesToAutos();
    void validateRowAndColumnValues();
    void dropUnsetFrames();

    // -1 for an index outside the list.
    qint32 constraintTypeForColumn(int index) const;
    qint32 constraintValueForColumn(int index) const;
    qint32 constraintTypeForRow(int index) const;
    qint32 constraintValueForRow(int index) const;

    const std::optional<QStringList> &allFramesLinkHREFs() const { return mAllFramesLinkHREFs; }
    const std::optional<QStringList> &allFramesLinkDescriptions() const { return mAllFramesLinkDescriptions; }
    void allFramesSetUpLinksArrays();

    QString visibleText() const;
    QString characterSet() const;
    bool allFramesHTMLLoaded() const;
    QList<std::shared_ptr<MQHTTPObject>> allFramesMediaUniqueOnly(bool unique) const;
    void addFrameURLStringsTo(QStringList *list) const;
    void setChildDataFromResources(const ResourceDictionary &resources, const QVariantMap &headers,
                                   const QVariantMap &redirections, const QStringList &ancestry);

    QString description() const;

    QString archiveClassName() const override { return QStringLiteral("MQHTMLFrameSet"); }
    void encodeWithCoder(kit::KeyedArchiver &coder) const override;
    bool decodeWithCoder(kit::KeyedUnarchiver &coder) override;

private:
    QList<kit::ArchivableRef> mFrames;
    QList<qint32> mRowConstraintValues{-1};
    QList<qint32> mColumnConstraintValues{-1};
    QList<qint32> mRowConstraintTypes{Relative};
    QList<qint32> mColumnConstraintTypes{Relative};
    std::optional<QStringList> mAllFramesLinkHREFs;
    std::optional<QStringList> mAllFramesLinkDescriptions;
    qint32 mFrameBorderPixels = -1;
    qint32 mFrameSpacingPixels = -1;
};
