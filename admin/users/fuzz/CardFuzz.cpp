// Reads any bytes as a card stream, with and without sheets; what reads is
// written, read again and cloned. Nothing may crash, hang, leak or allocate
// far beyond the input, whatever the bytes.
#include "admin/users/AddObj.h"

#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    RegisterAddObjClasses();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    for (bool skip : {false, true}) {
        SetAddObjSkipSheets(skip);
        try {
            std::unique_ptr<TAObj> card = ReadAObj(bytes);
            const QByteArray written = WriteXComponent(*card);
            std::unique_ptr<TAObj> again = ReadAObj(written);
            std::unique_ptr<TAObj> copy(CloneAObj(again.get(), nullptr));
            // What the writer wrote must read back as it was.
            if (WriteXComponent(*copy) != written)
                __builtin_trap();
        } catch (const ECardReadError&) {
        }
    }
    SetAddObjSkipSheets(false);
    return 0;
}
