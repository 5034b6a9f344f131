#include "document/PFDocument.h"

// Reading and writing the document file (stubs: the file format follows).

bool PFDocument::saveDocument() { return false; }
bool PFDocument::saveDocumentAs() { return false; }
bool PFDocument::saveDocumentTo() { return false; }
void PFDocument::setSavePanel(SavePanel) {}
bool PFDocument::shouldSaveDespiteActivity() { return true; }
bool PFDocument::writeToFile(const QString &, const QString &, QString *) { return false; }
QByteArray PFDocument::dataRepresentationOfType(const QString &, QString *) { return {}; }
void PFDocument::setInjectedWriteFailure(const QString &) {}
bool PFDocument::readFromFile(const QString &, const QString &) { return false; }
bool PFDocument::loadDataRepresentation(const QByteArray &, const QString &) { return false; }
bool PFDocument::useLoadedDocument() { return true; }
void PFDocument::complainAboutOlderDocument() {}
void PFDocument::complainAboutMinorNewerDocument() {}
void PFDocument::complainAboutMajorNewerDocument() {}
QVariantMap PFDocument::documentState() const { return {}; }
void PFDocument::setPreLayoutDocumentState(const QVariantMap &) {}
void PFDocument::setPostLayoutDocumentState(const QVariantMap &) {}
