#pragma once
// A large answer is decoded on a worker thread, so its arrival does not
// freeze the window; a small one at once, where a thread hop would cost more
// than it saves.

#include "core/OffThread.h"
#include "core/Json.h"

#include <QByteArray>

#include <type_traits>

namespace json {

// From this size on (about 3 ms of decoding) an answer goes to a worker.
inline constexpr qsizetype offThreadDecodeBytes = 256 * 1024;

// read(bytes), off the calling thread for a large answer; cancelling token
// drops the result (Cancelled is thrown). read must be a pure function.
template <class F, class T = std::invoke_result_t<F &, const QByteArray &>>
QCoro::Task<T> decodeAnswerWith(QByteArray bytes, F read, core::CancelToken token = core::CancelToken())
{
    if (bytes.size() < offThreadDecodeBytes)
        co_return read(bytes);
    auto work = [bytes = std::move(bytes), read = std::move(read)] { return read(bytes); };
    co_return co_await core::offThread(std::move(work), token);
}

// decode<T>(bytes, decoder) the same way.
template <class T>
QCoro::Task<T> decodeAnswer(QByteArray bytes, Decoder decoder, core::CancelToken token = core::CancelToken())
{
    return decodeAnswerWith(
        std::move(bytes), [decoder](const QByteArray &b) { return decode<T>(b, decoder); }, std::move(token));
}

} // namespace json
