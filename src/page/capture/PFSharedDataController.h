#pragma once

// The document-wide store of unique byte blocks. Holders hand their bytes to
// shareData() and keep the object it returns; archives then name those bytes by
// a reference string (the "%p" text of the byte object's address) instead of
// writing them, and the document writes every block once into the
// "sharedData" value of its file (archivedSharedData()).

#include <QByteArray>
#include <QHash>
#include <QString>

#include <memory>

class PFSharedDataController
{
public:
    using Bytes = std::shared_ptr<const QByteArray>;
    using Dictionary = QHash<QString, Bytes>;

    PFSharedDataController();
    ~PFSharedDataController();
    PFSharedDataController(const PFSharedDataController &) = delete;
    PFSharedDataController &operator=(const PFSharedDataController &) = delete;

    // The store's own object for these bytes (d itself when it is new or already
    // an entry); null for null. The caller keeps the result in place of its own.
    Bytes shareData(const Bytes &data);
    // Convenience for callers that hold plain bytes: wraps them, then shares.
    Bytes shareData(const QByteArray &data);

    // The store's object for a reference of the block being loaded, or null.
    Bytes dataForReference(const QString &reference);

    // The block: 'PFDS' header and one 'PFDO'/'PFDZ' record per entry, oldest
    // first. Compression level from the user default "saveCompressionLevel".
    QByteArray archivedSharedData();
    // The same with an explicit zlib level (0 = none), for tests and tools.
    QByteArray archivedSharedData(int compressionLevel);

    // Makes a new unarchiving store from a stored block (or an older property
    // list of reference -> data). A null block gives false but still leaves an
    // empty unarchiving store.
    // A block whose records inflate past the limits below is refused whole,
    // with the reason in `error`.
    static bool setUnarchiveSharedDataControllerFromData(const QByteArray &block, QString *error = nullptr);
    static std::shared_ptr<PFSharedDataController> unarchiveSharedDataController();

    void setUnarchiveDictionary(Dictionary dictionary);
    bool hasUnarchiveDictionary() const;

    // Drops the entries only the store holds, then ends unarchiving.
    void garbageCollection();

    // The reference string that archives write for a byte object: its
    // address, or while a ReferenceNumbering is alive on this thread, its
    // number in that numbering.
    static QString referenceString(const Bytes &data);
    static QString referenceString(const QByteArray *data);

    // While alive, references made on this thread number the blocks ("0x1",
    // "0x2", ...) in the order they are first met instead of using their
    // addresses, and the store writes its records in that order (blocks no
    // archive met last, oldest first): a document saved twice, or saved,
    // reopened and saved again, gives the same bytes.
    class ReferenceNumbering
    {
    public:
        ReferenceNumbering();
        ~ReferenceNumbering();
        ReferenceNumbering(const ReferenceNumbering &) = delete;
        ReferenceNumbering &operator=(const ReferenceNumbering &) = delete;

        int numberFor(const QByteArray *data);

    private:
        QHash<const QByteArray *, int> mNumbers;
        ReferenceNumbering *mOuter = nullptr;
    };

    // Entries, oldest first (a snapshot).
    QList<Bytes> entries() const;
    qsizetype count() const;

    // Reads one block into a dictionary without touching any store; false for
    // what setUnarchiveSharedDataControllerFromData() answers NO to.
    // Compressed records inflate to at most kMaxRecordBytes each and, all
    // together, to at most blockExpansionLimit(the block's size): a zlib
    // stream that grows past either is refused (false, with the reason).
    static bool readBlock(const QByteArray &block, Dictionary *result, QString *error = nullptr);
    static constexpr qint64 kMaxRecordBytes = qint64(256) << 20;
    static qint64 blockExpansionLimit(qint64 blockSize) { return (qint64(64) << 20) + 64 * blockSize; }
    // Writes records with the keys given, in order (what archivedSharedData()
    // does with the entries and their reference strings).
    struct Record {
        QByteArray key;
        Bytes bytes;
    };
    static QByteArray writeBlock(const QList<Record> &records, int compressionLevel);

private:
    class Private;
    std::unique_ptr<Private> d;
};
