/*
 * Builds, reads and writes one pugixml document for the exchange code. m_active says whether there
 * is a document to work on, and m_current is the node that calls without an explicit node fall
 * back on; replacing the tree clears m_current, since its old nodes are gone. A new document
 * begins with NewPacketHeader() or with AddElement() on an inactive wrapper, a stored one with a
 * load. The header's sender details come from a TPacketSender copied when the wrapper is made, so
 * later changes in the connector do not show in it.
 */
#include "TesseranImportExportUnit.h"

#include "halvex/browser/services/HostServices.h"
#include "halvex/browser/services/VelmorDMConnectorUnit.h"
#include "halvex/base/VelmorSysUtils.h"
#include "halvex/base/VelmorVariants.h"
#include "platform/os/DataFiles.h"
#include "platform/os/FileErrors.h"

#include <QCoreApplication>
#include <QFile>
#include <QIODevice>
#include <QSaveFile>
#include <QThread>

#include <string>
#include <utility>

namespace velmor {

namespace {

// FromConnector() copies exactly these keys, and NewPacketHeader() looks them up by the same
// spelling. A key missing here gives an empty attribute in the header, not an error.
const char* const kOrganizationKeys[] = {"ORGANIZATION_FULL_NAME",
                                         "ORGANIZATION_SHORT_NAME",
                                         "CUSTOMER",
                                         "PHONE",
                                         "ADDRESS",
                                         "E_MAIL",
                                         "LEVEL",
                                         "REG_NUMBER"};

QString quoted(const QString& text)
{
    return QStringLiteral("\"") + text + QStringLiteral("\"");
}

// pugixml hands over its output in pieces, so each call appends to the text.
struct StringWriter : pugi::xml_writer
{
    std::string text;
    void write(const void* data, size_t size) override
    {
        text.append(static_cast<const char*>(data), size);
    }
};

// Folds only the ASCII letters. The bytes of a multi-byte UTF-8 character lie outside A-Z and stay
// as they are, so "Item" matches "ITEM", while Cyrillic names must agree in case.
QByteArray lowerAZ(QByteArray bytes)
{
    for (char& c : bytes)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return bytes;
}

TPacketSender senderFromHost()
{
    TPacketSender sender;
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return sender;
    // The lambda may hold sender by reference because both ways of calling it below return only
    // after it has run.
    const auto take = [&sender] {
        if (VelmorDMConnector)
            sender = TPacketSender::FromConnector(*VelmorDMConnector);
    };
    // A blocking queued call from the GUI thread to itself would deadlock, hence the direct call
    // there. From another thread the GUI thread must be handling events, or this waits.
    if (QThread::currentThread() == app->thread())
        take();
    else
        QMetaObject::invokeMethod(app, take, Qt::BlockingQueuedConnection);
    return sender;
}

} // namespace

TPacketSender TPacketSender::FromConnector(TVelmorDMConnector& connector)
{
    TPacketSender s;
    s.Version = connector.GetDatabaseVersion();
    s.CreatedBy = VarKeyText(connector.CurrentUser.GetValue(QStringLiteral("USER_FIO")));
    s.Level = connector.DatabaseLevel;
    for (const char* key : kOrganizationKeys) {
        const QString k = QString::fromLatin1(key);
        s.Organization.insert(k, VarKeyText(connector.OrganizationInfo.GetValue(k)));
    }
    return s;
}

TXMLWrapper::TXMLWrapper(QThread* ownerThread) : TXMLWrapper(ownerThread, senderFromHost()) {}

TXMLWrapper::TXMLWrapper(QThread* ownerThread, TPacketSender sender)
    : m_ownerThread(ownerThread), m_sender(std::move(sender))
{
}

TXMLWrapper::~TXMLWrapper() = default;

const char* TXMLWrapper::DeclarationText()
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>";
}

void TXMLWrapper::startDocument(const QString& rootName)
{
    m_document.reset();
    m_current = TXMLNode();
    // The declaration has to be appended before the root element to stand first in the output;
    // SaveToFile() also takes the encoding from the document's declaration.
    pugi::xml_node declaration = m_document.append_child(pugi::node_declaration);
    declaration.append_attribute("version") = "1.0";
    declaration.append_attribute("encoding") = "UTF-8";
    declaration.append_attribute("standalone") = "yes";
    m_document.append_child(rootName.toUtf8().constData());
    m_active = true;
}

TXMLNode TXMLWrapper::NewPacketHeader(const QString& packetType, const QString& objId,
                                      const QString& typeId)
{
    if (m_active)
        return TXMLNode();
    startDocument(QStringLiteral("datapacket"));
    TXMLNode root = m_document.document_element();
    const auto set = [&root](const char* name, const QString& value) {
        root.append_attribute(name) = value.toUtf8().constData();
    };
    const auto organization = [this](const char* key) {
        return m_sender.Organization.value(QString::fromLatin1(key));
    };
    set("version", m_sender.Version);
    set("created_by", m_sender.CreatedBy);
    set("packet_date", ISODateTimeToStr(Clock()));
    // The two ids are left out when empty, whereas the other attributes are written even with an
    // empty value.
    if (!objId.isEmpty())
        set("OBJ_ID", objId);
    if (!typeId.isEmpty())
        set("TYPE_ID", typeId);
    // An explicit type wins. Otherwise the sender's level decides: 2 gives "up", 4 gives "down",
    // and so does 0, the level of an empty sender.
    if (!packetType.isEmpty())
        set("packet_type", packetType);
    else
        set("packet_type", m_sender.Level >= 1 && m_sender.Level <= 3 ? QStringLiteral("up")
                                                                      : QStringLiteral("down"));
    set("packet_repl_type", QStringLiteral("full"));
    set("organization_full_name", organization("ORGANIZATION_FULL_NAME"));
    set("organization_short_name", organization("ORGANIZATION_SHORT_NAME"));
    set("customer", organization("CUSTOMER"));
    set("phone", organization("PHONE"));
    set("address", organization("ADDRESS"));
    set("e_mail", organization("E_MAIL"));
    set("level", organization("LEVEL"));
    set("reg_number", organization("REG_NUMBER"));
    // The root is returned but does not become the current node, so SetAttribute() without a node
    // does nothing until a node is given or an element is added.
    return root;
}

// Pointers handed out by FindChildNodes() dangle after this call.
void TXMLWrapper::ClearNodeLists()
{
    m_nodeLists.clear();
}

void TXMLWrapper::LoadFromFile(const QString& path)
{
    QFile f(path);
    // A file that cannot be opened leaves the present document untouched; a parse error comes
    // later, when the wrapper is already inactive.
    if (!f.open(QIODevice::ReadOnly))
        throw EXmlError(XmlOpenErrorText(path, os::fileErrorText(f, false)));
    LoadFromStream(f, path);
}

void TXMLWrapper::LoadFromStream(QIODevice& stream, const QString& name)
{
    const QByteArray bytes = stream.readAll();
    m_current = TXMLNode();
    // If parsing throws, the wrapper stays inactive, and the next AddElement() or
    // NewPacketHeader() starts a fresh document.
    m_active = false;
    ParseXmlBytes(m_document, bytes, name.isEmpty() ? QStringLiteral("(поток)") : name);
    m_active = true;
}

void TXMLWrapper::SaveToFile(const QString& path, bool indent)
{
    StringWriter writer;
    if (indent) {
        // The no-declaration flag only keeps pugixml from adding a default declaration; one that
        // is in the tree is still written.
        m_document.save(writer, "\t", pugi::format_indent | pugi::format_no_declaration,
                        pugi::encoding_utf8);
    } else {
        // Raw output adds no line breaks, so each top-level node is printed by itself and ended
        // with one: the declaration on the first line, the root element after it.
        for (pugi::xml_node n = m_document.first_child(); n; n = n.next_sibling()) {
            n.print(writer, "", pugi::format_raw, pugi::encoding_utf8);
            writer.text += '\n';
        }
    }
    // The text is UTF-8 up to here and is now converted to the encoding the document declares, so
    // that the bytes agree with the declaration.
    const QByteArray bytes = EncodeXmlText(writer.text, DeclaredXmlEncoding(m_document));
    QSaveFile f(path);
    // A short write never reaches commit(), and a QSaveFile destroyed without a commit discards
    // what was written.
    if (!os::openDataFile(f, QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit())
        throw EXmlError(QStringLiteral("Не удалось сохранить файл XML %1: %2")
                            .arg(quoted(path), os::fileErrorText(f, true)));
}

TXMLNodeList TXMLWrapper::GetChildNodes() const
{
    TXMLNodeList nodes;
    // Without a current node the list holds the document's top level, where a document started
    // here has its declaration node before the root element.
    const pugi::xml_node parent = m_current ? m_current : static_cast<pugi::xml_node>(m_document);
    for (pugi::xml_node n = parent.first_child(); n; n = n.next_sibling())
        nodes.push_back(n);
    return nodes;
}

void TXMLWrapper::SetAttribute(const QString& name, const QVariant& value, TXMLNode node)
{
    // The given node stays current for later calls too, including an AddElement() without a
    // parent.
    if (node)
        m_current = node;
    if (!m_current)
        return;
    const QByteArray key = name.toUtf8();
    pugi::xml_attribute a = m_current.attribute(key.constData());
    if (!a)
        a = m_current.append_attribute(key.constData());
    a.set_value(VarKeyText(value).toUtf8().constData());
}

TXMLNode TXMLWrapper::AddElement(const QString& name, const QString& text, TXMLNode parent)
{
    TXMLNode element;
    if (!m_active) {
        startDocument(name);
        element = m_document.document_element();
    } else {
        // Calls without a parent nest: adding "a" and then "b" puts "b" inside "a", because "a"
        // has become current. Pass the parent to get siblings.
        if (!parent) {
            if (!m_current)
                m_current = m_document.document_element();
            parent = m_current ? m_current : static_cast<pugi::xml_node>(m_document);
        }
        element = parent.append_child(name.toUtf8().constData());
    }
    m_current = element;
    // Without text no text node is made, and the element stays empty.
    if (!text.isEmpty())
        element.text().set(text.toUtf8().constData());
    return element;
}

bool TXMLWrapper::FindChildNodes(const TXMLNodeList& nodes, const QString& name,
                                 TXMLNodeList*& found)
{
    found = nullptr;
    try {
        auto list = std::make_unique<TXMLNodeList>();
        const QByteArray wanted = lowerAZ(name.toUtf8());
        for (const TXMLNode& n : nodes)
            if (lowerAZ(QByteArray(n.name())) == wanted)
                list->push_back(n);
        const bool any = !list->empty();
        found = list.get();
        // An empty list is kept as well, so found is set even when the answer is false. Growing
        // the vector moves the owning pointers, not the lists, so pointers from earlier calls stay
        // valid.
        m_nodeLists.push_back(std::move(list));
        return any;
    } catch (const std::exception&) {
        // The list may already be destroyed here, so the pointer set above must not reach the
        // caller.
        found = nullptr;
        return false;
    }
}

} // namespace velmor
