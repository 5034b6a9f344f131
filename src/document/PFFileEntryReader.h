#pragma once

// Reads a file the user adds to a document into the styled text of a file
// entry: plain text, RTF, an RTFD folder or an image. The text becomes the
// entry's one-cell body table.
//
// Plain text is read as UTF-8 when its bytes are valid UTF-8, else as
// Latin 1, in the user's monospaced font. Images are checked with
// QImageReader and carried as one attachment holding the file. Word
// documents have no reader here: they give no text, and the caller drops
// the file.
//
// Every reader answers null with the reason in `error` for what it cannot
// read; none throws, none keeps more than the limits below.

#include "kit/text/MutableAttributedString.h"

#include <QByteArray>
#include <QString>

#include <memory>

class PFSharedDataController;

class PFFileEntryReader
{
public:
    using Text = std::shared_ptr<kit::MutableAttributedString>;

    // The kinds in the order a file is tried.
    enum class Kind { None, Text, Word, RTF, RTFD, Image };

    // Files larger than this are not read (a text of this size already takes
    // minutes to lay out).
    static constexpr qint64 kMaxFileBytes = qint64(64) << 20;
    // Images are decoded no larger than this many pixels.
    static constexpr qint64 kMaxImagePixels = qint64(64) << 20;

    // The kind of the file at `path` by the type tests of MQUtility, first
    // match in the order text, Word, RTF, RTFD, image; None when none matches.
    static Kind kindOfFile(const QString &path);
    // Whether a file of the kind can be made into an entry (every kind but
    // None passes; Word then fails to read).
    static bool isAcceptedKind(Kind kind) { return kind != Kind::None; }

    // The file read as its kind. Word, RTFD and image texts have their image
    // attachments turned into image cells whose bytes are shared into
    // `store` (which may be null).
    static Text readFile(const QString &path, Kind kind, PFSharedDataController *store, QString *error = nullptr);

    // The readers on bytes (used by readFile and by the fuzzer).
    static Text readText(const QByteArray &bytes);
    static Text readRTF(const QByteArray &bytes, QString *error = nullptr);
    static Text readImage(const QByteArray &bytes, const QString &fileName, PFSharedDataController *store,
                          QString *error = nullptr);
    static Text readRTFD(const QString &folderPath, PFSharedDataController *store, QString *error = nullptr);

    // The font of plain-text entries: the user's monospaced font, or the
    // system's fixed font at 10 points when that font cannot be made.
    static QFont plainTextFont();
};
