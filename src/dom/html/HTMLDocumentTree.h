#pragma once

// The root of a repaired document tree: an element of kind PseudoRoot whose
// children are the page's top-level nodes. It holds what belongs to the page
// as a whole: quirks mode, the page's style sheets, the base URL and the
// encodings the page declares; it finds HEAD and BODY, and the node that holds
// a byte offset of the page.

#include "dom/html/nodes/HTMLElementNode.h"
#include "kit/encoding/StringEncoding.h"

#include <QList>
#include <QUrl>

#include <memory>
#include <mutex>

class CSSParser;

class HTMLDocumentTree : public HTMLElementNode
{
public:
    explicit HTMLDocumentTree(bool quirksMode = true);
    ~HTMLDocumentTree() override;

    bool quirksMode() const { return mQuirksMode; }
    // The page's style sheets: user-agent and user sheets are added by the
    // caller, the page's own by parseCSS.
    CSSParser *cssParser() const { return mCSS.get(); }

    void setBaseURL(const QUrl &url);
    QUrl baseURL() const { return mURL; }

    // One of the page's own style sheets, in the order parseCSS reads them.
    struct StyleSheetSource
    {
        HTMLElementNode *element;   // the STYLE or LINK element
        QByteArray text;            // a STYLE element's text (page bytes)
        QUrl url;                   // a LINK element's resolved address
    };
    // The STYLE and LINK elements of HEAD that parseCSS reads.
    QList<StyleSheetSource> styleSheetSources() const;
    // Reads the page's own style sheets into the CSS parser as author sheets:
    // STYLE text decoded in the page's encoding, linked sheets through the
    // CSS parser's delegate.
    void parseCSS();

    // The main structural element of a kind (PseudoRoot, HTML, HEAD, BODY,
    // FRAMESET), created when missing and asked for; null for other kinds.
    HTMLElementNode *findMainAncestorElementOfKind(qint32 kind, bool create);
    HTMLElementNode *findHEADElementCreatingIfNeeded(bool create);
    HTMLElementNode *findBODYElementCreatingIfNeeded(bool create);

    // The node whose range holds the byte offset, or null; remembers the last
    // answer, since callers ask for neighbouring offsets in turn.
    HTMLTreeNode *findNodeForLocation(quint32 offset);
    HTMLElementNode *findElementNodeForLocation(quint32 offset);
    HTMLElementNode *findElementForEndTagLocation(quint32 offset);

    void addStringEncoding(kit::StringEncoding encoding);
    void addStringEncodingForIANACharSet(const QString &name);
    const QList<kit::StringEncoding> &stringEncodings() const { return mStringEncodings; }
    // The first encoding added, else Windows Latin 1 (cp1252).
    kit::StringEncoding preferredStringEncoding() const;

    QString nodeDescription() const override { return QStringLiteral("HTMLDocumentTree"); }

    // Held while the page's elements' styles are worked out and cached: the
    // render thread and the main thread may both ask for them.
    std::recursive_mutex &styleMutex() const { return mStyleMutex; }

private:
    mutable std::recursive_mutex mStyleMutex;
    std::unique_ptr<CSSParser> mCSS;
    QUrl mURL;
    QList<kit::StringEncoding> mStringEncodings;
    HTMLTreeNode *mNodeCache = nullptr;
    quint32 mDataPosCache = HTMLRange::kNotFound;
    HTMLElementNode *mEndTagNodeCache = nullptr;
    quint32 mEndTagDataPosCache = HTMLRange::kNotFound;
    bool mQuirksMode;
};
