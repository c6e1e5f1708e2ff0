// Writes the seed corpus of the card stream fuzzer into the folder given.
#include "admin/users/AddObj.h"
#include "admin/users/tests/CardStreams.h"

#include <QDir>
#include <QFile>

#include <cstdio>

namespace {

// Writes three card streams, each to a file of its own, as starting inputs for the fuzzer that
// reads cards. Two come ready from the card stream helpers; the third is built here as one object
// tree with dictionary, scheme, card, fields, sheet and controls, then streamed whole. Objects
// made with new get an owner in that tree, which frees them.
QByteArray everyClass()
{
    TAStruct pack(nullptr);
    pack.Name = "Pack";
    pack.AccCharStr = "CG";
    auto* dict = new TADict(&pack);
    dict->Values = {"один", "два"};
    pack.Dicts << dict;
    auto* scheme = new TAScheme(&pack);
    scheme->FldsInfo = "A;B";
    pack.Schemes << scheme;
    auto* card = new TAddManObj(&pack);
    card->Text = "Карточка";
    card->StoreSysTableId = true;
    card->pSysTableId = 4;
    pack.Aoms << card;
    TAField* field = TAField::CreateField(card, -2, 5, "WORKSTAGE", "Стаж");
    field->Name = "AF1";
    auto* table = new TATableField(card);
    table->Name = "AF2";
    table->FldName = "CHILD.DB";
    card->AttachField(table);
    auto* sub = new TAField(table);
    sub->FldName = "SUBJ";
    table->AddField(sub);
    auto* sheet = new TASheet(card);
    card->AttachSheet(sheet);
    // Controls are made by class name, so every name here must be registered: an unknown one
    // yields nullptr, which the next line would dereference.
    for (const char* cls : {"TACtrl", "TAMoreInfo", "TAFldLabel", "TASysArea", "TALabel", "TABevel"}) {
        auto* c = static_cast<TAControl*>(CreateXComponent(cls, sheet));
        c->SetASheet(sheet);
        c->SetAField(field);
        c->Font.Style = {"fsBold"};
        c->Color = 0x123456;
    }
    return WriteXComponent(pack);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: cards_fuzz_seeds <folder>\n");
        return 2;
    }
    // Must come before the seeds are built, since everyClass() creates its controls through the
    // class registry.
    RegisterAddObjClasses();
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    const std::pair<const char*, QByteArray> seeds[] = {
        {"manager-with-sheet", cardstreams::ManagerWithSheet()},
        {"manager-without-sheets", cardstreams::ManagerWithoutSheets()},
        {"every-class", everyClass()},
    };
    for (const auto& [name, bytes] : seeds) {
        QFile f(dir.filePath(QString::fromLatin1(name)));
        // The folder must already exist, as QFile creates none; a failed open or a short write
        // ends the run with 1.
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            return 1;
    }
    return 0;
}
