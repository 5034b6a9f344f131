#pragma once

// The desktop's answers about helper applications: which application opens
// URLs of a scheme or files of a type, from the freedesktop settings that
// xdg-mime reads (mimeapps.list). One process-wide instance, started on
// first use.

#include <QByteArray>
#include <QString>

class MQInternetConfig
{
public:
    // The desktop file id (such as "firefox.desktop") of the default
    // application for URLs of `scheme` or for files of `mimeType`; empty when
    // none is set or the question fails.
    QString defaultApplicationForScheme(const QString &scheme) const;
    QString defaultApplicationForMimeType(const QString &mimeType) const;

    // The four-character creator code that stands for a desktop application:
    // this application's own ('DirU'), the codes the well-known browsers carry
    // elsewhere ('MOZB', 'rimZ', 'OPRA'), '????' for any other application,
    // 0 for none.
    static quint32 signatureForApplication(const QString &desktopId);

    // This application's desktop file id.
    static QString ownApplicationId();

private:
    friend MQInternetConfig *SharedICInstance();
    explicit MQInternetConfig(const QString &xdgMime) : m_xdgMime(xdgMime) {}
    QString query(const QString &type) const;

    QString m_xdgMime;
};

// The shared instance, started on first use; null when the desktop's
// settings cannot be asked (no xdg-mime), and then tried again next time.
MQInternetConfig *SharedICInstance();
// Forgets the shared instance; answers 0.
int DisposeSharedICInstance();
// The creator code of the helper application under `key` (a length-prefixed
// byte string "Helper" + 0xA5 + scheme, as the original settings named it);
// 0 without an instance, for another key or when no helper is set.
quint32 GetDefaultHelperSignature(const QByteArray &key);
// The helper for "http": this desktop's default web browser.
quint32 GetDefaultWebBrowserSignature();
