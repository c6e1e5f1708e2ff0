#pragma once

#include <QByteArray>

#include <functional>

namespace fb {

// A client-side blob filter for one sub_type: `read` turns stored bytes into
// what the program sees, `write` turns the program's bytes into what is
// stored. Either may be empty (bytes pass unchanged). `write` may throw to
// refuse a value; the statement then fails before anything is sent.
struct BlobFilter
{
    std::function<QByteArray(const QByteArray& stored)> read;
    std::function<QByteArray(const QByteArray& plain)> write;
};

} // namespace fb
