#pragma once

#include "platform/richtext/RichViewer.h"

#include <QString>

class QIODevice;
class QTextDocument;
class QTextEdit;

// The viewer and editor of questions, theory and terms, and the rich edits.
using TRTFViewer = richtext::RichViewer;
using TRTFEditor = richtext::RichViewer; // a viewer with editing switched on
using TRxRichEdit = richtext::RichEditor;

// The client's default rich-text font. SetDefaultFont and LoadDefaultFont
// (the testing SQL helpers) fill it; the routines below read it.
struct TRichDefaultFont
{
    QString Name = QStringLiteral("Times New Roman");
    int Size = 14;
};
TRichDefaultFont &RichDefaultFont();

void SetupRTFViewer(TRTFViewer *Viewer);
// Raises "Style is not defined" for a viewer without a style sheet.
int GetDefaultTextStyle(TRTFViewer *Viewer);
// Appends the stream's rich text (read from its start) to the document;
// an empty stream leaves the document as it is.
void LoadRVFromStream(QIODevice *Stream, QTextDocument *Document);
void LoadRVFromStream(const QByteArray &Data, QTextDocument *Document);
void AddRVText(TRTFViewer *Viewer, const QString &Text);
void CenterRVPictures(QTextDocument *Document);
void TrimRVTail(QTextDocument *Document);
void NormalizeRV(QTextDocument *Document);

void SetRichEditDefaultFont(QTextEdit *Edit);
void ApplyDefaultFont(QTextEdit *Edit);
void TrimRichEditBreaks(QTextEdit *Edit);
