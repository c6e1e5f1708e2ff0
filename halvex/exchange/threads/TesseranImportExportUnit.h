#pragma once

// TXMLWrapper: one XML document of the exchange threads (data packets,
// object lists, filter files). It builds a packet's header element, adds
// elements and attributes at a current node, finds child nodes by name
// without regard to case, and loads and saves the document.

#include "XmlDocumentText.h"

#include <QDateTime>
#include <QMap>
#include <QString>
#include <QVariant>

#include <pugixml.hpp>

#include <functional>
#include <memory>
#include <vector>

class QIODevice;
class QThread;

namespace velmor {

class TVelmorDMConnector;

using TXMLNode = pugi::xml_node;
using TXMLNodeList = std::vector<pugi::xml_node>;

// What a packet header says of its sender, copied from the connector.
struct TPacketSender
{
    QString Version;   // the database version
    QString CreatedBy; // USER_FIO of the logged-in user
    unsigned Level = 0;
    // The organisation record's keys as texts (absent keys read empty).
    QMap<QString, QString> Organization;

    // Must run in the GUI thread (the version may be read from the database).
    static TPacketSender FromConnector(TVelmorDMConnector& connector);
};

class TXMLWrapper
{
public:
    // Takes the sender from the host's connector, in the GUI thread (also
    // when made in another thread); an empty sender without a host.
    explicit TXMLWrapper(QThread* ownerThread = nullptr);
    TXMLWrapper(QThread* ownerThread, TPacketSender sender);
    ~TXMLWrapper();
    TXMLWrapper(const TXMLWrapper&) = delete;
    TXMLWrapper& operator=(const TXMLWrapper&) = delete;

    // The packet date's clock.
    std::function<QDateTime()> Clock = [] { return QDateTime::currentDateTime(); };

    QThread* OwnerThread() const { return m_ownerThread; }
    pugi::xml_document& Document() { return m_document; }
    bool Active() const { return m_active; }
    TXMLNode CurrentNode() const { return m_current; }

    // The header element of a packet on an inactive document; an empty node
    // (and nothing changed) when the document is already active.
    TXMLNode NewPacketHeader(const QString& packetType, const QString& objId,
                             const QString& typeId);
    void ClearNodeLists();
    // Raise EXmlError for a file that cannot be read or parsed.
    void LoadFromFile(const QString& path);
    void LoadFromStream(QIODevice& stream, const QString& name = QString());
    // Writes a temporary file beside the target and renames it: a failed
    // save leaves the old file. Indented with tabs when asked.
    void SaveToFile(const QString& path, bool indent);
    // The child nodes of the current node, or of the document without one.
    TXMLNodeList GetChildNodes() const;
    // A given node becomes the current one; the attribute goes on the current
    // node (nothing without one). The value is written as text.
    void SetAttribute(const QString& name, const QVariant& value, TXMLNode node = TXMLNode());
    // A new element with the text under the parent, or under the current node
    // (the document element when there is none); it becomes the current node.
    TXMLNode AddElement(const QString& name, const QString& text, TXMLNode parent = TXMLNode());
    // A new list, kept by the wrapper, of the nodes whose name equals the
    // given one with A-Z taken as a-z; true when it has any. Never raises:
    // false and no list (found is none) on a failure.
    bool FindChildNodes(const TXMLNodeList& nodes, const QString& name, TXMLNodeList*& found);
    int NodeListCount() const { return static_cast<int>(m_nodeLists.size()); }

    // The text that declares every document the wrapper starts.
    static const char* DeclarationText();

private:
    void startDocument(const QString& rootName);

    pugi::xml_document m_document;
    std::vector<std::unique_ptr<TXMLNodeList>> m_nodeLists;
    QThread* m_ownerThread;
    TXMLNode m_current;
    bool m_active = false;
    TPacketSender m_sender;
};

} // namespace velmor
