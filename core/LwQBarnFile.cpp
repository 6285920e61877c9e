#include "core/LwQBarnFile.h"

#include "core/LwAtomicFile.h"
#include "core/LwError.h"
#include "core/LwMemoryError.h"
#include "core/LwUsableMemory.h"
#include "core/TextUtilities.h"

#include <QFile>
#include <QTextCodec>
#include <QTextStream>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <exception>
#include <limits>
#include <new>
#include <string>

LwQBarnFile::LwQBarnFile(const QString& fileName, const QString& mode)
    : LwQBarnXml(mode), fileName_(fileName), uncaughtAtConstruction_(std::uncaught_exceptions())
{
    if (!IsWriteMode())
        Load();
}

LwQBarnFile::~LwQBarnFile()
{
    // A destructor run by a propagating exception finds a half-built tree;
    // writing it would replace a good file with a truncated document.
    if (!saved_ && std::uncaught_exceptions() <= uncaughtAtConstruction_) {
        try {
            Save();
        } catch (...) {
            // Nothing can be reported from here; callers that need the error
            // call Save themselves.
        }
    }
}

namespace {

const char kNoTempMemory[] = "Cannot get the temp memory for xml loading";

// The refusal of a load that memory cannot hold: the loader's own words, then
// the file, what it needed (`needed` bytes, "about" or "more than" as
// `measure` says, `purpose`) and what can be had here.
LwMemoryError NoMemoryToLoad(const std::string& name, const char* measure, std::uint64_t needed,
                             const char* purpose)
{
    const std::uint64_t usable = UsableMemoryBytes();
    return LwMemoryError(std::string(kNoTempMemory) + ": the file \"" + name + "\" needs " + measure + " " +
                         GigabytesText(needed, usable) + " of memory " + purpose + "; " +
                         GigabytesText(usable, needed) + " can be used here");
}

// Whether `text` is UTF-8 that a UTF-8 text stream gives back byte for byte:
// no malformed or overlong sequence, no surrogate, nothing above U+10FFFF and
// no noncharacter (a stream may replace those).
bool IsPlainUtf8(const std::string& text)
{
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
        const unsigned char c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        int length = 0;
        std::uint32_t code = 0;
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
            code = c & 0x1Fu;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            code = c & 0x0Fu;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            code = c & 0x07u;
        } else {
            return false;
        }
        if (end - p < length)
            return false;
        for (int i = 1; i < length; ++i) {
            if ((p[i] & 0xC0u) != 0x80u)
                return false;
            code = (code << 6) | (p[i] & 0x3Fu);
        }
        const std::uint32_t least = length == 2 ? 0x80u : length == 3 ? 0x800u : 0x10000u;
        if (code < least || code > 0x10FFFFu || (code >= 0xD800u && code <= 0xDFFFu) ||
            (code >= 0xFDD0u && code <= 0xFDEFu) || (code & 0xFFFEu) == 0xFFFEu)
            return false;
        p += length;
    }
    return true;
}

// The lines of `text` from `from` on joined in place, as a text stream's
// lines are: each without its end (LF, or CR LF; a CR at the very end of the
// text too) and without whatever follows a NUL in it. Each line is searched
// for its end, then up to its end for a NUL: every byte is looked at once or
// twice, never again for a later line.
void JoinLinesInPlace(std::string& text, std::size_t from)
{
    const std::size_t size = text.size();
    std::size_t to = 0;
    char* const data = &text[0];
    while (from < size) {
        const auto* newline = static_cast<const char*>(std::memchr(data + from, '\n', size - from));
        const std::size_t lineEnd = newline != nullptr ? static_cast<std::size_t>(newline - data) : size;
        std::size_t end = lineEnd;
        if (end > from && data[end - 1] == '\r')
            --end;
        if (const auto* nul = static_cast<const char*>(std::memchr(data + from, '\0', end - from)))
            end = static_cast<std::size_t>(nul - data);
        if (to != from)
            std::memmove(data + to, data + from, end - from);
        to += end - from;
        from = newline != nullptr ? lineEnd + 1 : lineEnd;
    }
    text.resize(to);
}

// A text stream reads a file in pieces of this size and decodes each as it
// comes; decoding in the same pieces gives its text byte for byte.
constexpr std::size_t kStreamPiece = 16384;

// The codec a UTF-8 text stream reads bytes that begin with `head` in: the
// UTF-16 or UTF-32 form whose byte-order mark begins them, else UTF-8.
QTextCodec* StreamCodec(const char* head, std::size_t size)
{
    return QTextCodec::codecForUtfText(
        QByteArray::fromRawData(head, static_cast<int>(std::min(size, kStreamPiece))),
        QTextCodec::codecForName("UTF-8"));
}

// Decodes bytes as a text stream does, piece by piece: a leading byte-order
// mark goes, and a sequence the bytes end inside is dropped. Each piece's
// text is handed on as UTF-8, converted as the stream's lines are (a lone
// surrogate becomes '?'); a high surrogate at the end of a piece waits for
// the next one, so that a pair split between two pieces is converted whole.
class StreamDecoder
{
public:
    explicit StreamDecoder(QTextCodec* codec) : codec_(codec) {}

    // `put(bytes, size)` gets the UTF-8 of the piece.
    template <class Put>
    void Decode(const char* bytes, std::size_t size, Put&& put)
    {
        QString piece = codec_->toUnicode(bytes, static_cast<int>(size), &state_);
        if (holding_) {
            piece.prepend(held_);
            holding_ = false;
        }
        if (!piece.isEmpty() && piece.at(piece.size() - 1).isHighSurrogate()) {
            held_ = piece.at(piece.size() - 1);
            holding_ = true;
            piece.chop(1);
        }
        const QByteArray utf8 = piece.toUtf8();
        put(utf8.constData(), static_cast<std::size_t>(utf8.size()));
    }

    // After the last piece: the surrogate still held.
    template <class Put>
    void Finish(Put&& put)
    {
        if (!holding_)
            return;
        holding_ = false;
        const QByteArray utf8 = QString(held_).toUtf8();
        put(utf8.constData(), static_cast<std::size_t>(utf8.size()));
    }

private:
    QTextCodec* codec_;
    QTextCodec::ConverterState state_;
    QChar held_;
    bool holding_ = false;
};

}  // namespace

void JoinStreamLinesInPlace(std::string& text)
{
    JoinLinesInPlace(text, text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0);
}

void LwQBarnFile::Load()
{
    SetStatusText("Loading....");
    SetState(StateLoading);
    const std::string name = fileName_.toUtf8().toStdString();
    QFile file(fileName_);
    if (!file.open(QIODevice::ReadOnly))
        throw LwError("Cannot open:" + name);
    // The document's offsets are 32-bit.
    const auto bound = static_cast<std::uint64_t>(std::numeric_limits<LwLong>::max());
    if (file.size() < 0 || static_cast<std::uint64_t>(file.size()) > bound)
        throw LwError(kNoTempMemory);

    // The file's bytes are read straight into the text the document keeps,
    // and the lines are joined there: the library writes a density as one
    // line of a hundred megabytes and more, which a text stream would hold
    // three times over (its buffer, the line, the line's UTF-8) beside it.
    std::string text;
    const auto size = static_cast<std::size_t>(file.size());
    try {
        text.resize(size);
    } catch (const std::bad_alloc&) {
        throw NoMemoryToLoad(name, "about", size, "for its text");
    }
    std::size_t filled = 0;
    while (filled < size) {
        const qint64 got = file.read(&text[filled], static_cast<qint64>(size - filled));
        if (got < 0)
            throw LwError("Cannot open:" + name);
        if (got == 0)
            break;
        filled += static_cast<std::size_t>(got);
    }
    text.resize(filled);
    // A file that grew since its size was taken (or a device that has none).
    char more[65536];
    for (qint64 got; (got = file.read(more, sizeof more)) != 0;) {
        if (got < 0)
            throw LwError("Cannot open:" + name);
        if (text.size() + static_cast<std::size_t>(got) > bound)
            throw LwError(kNoTempMemory);
        try {
            text.append(more, static_cast<std::size_t>(got));
        } catch (const std::bad_alloc&) {
            throw NoMemoryToLoad(name, "about", text.size() + static_cast<std::size_t>(got), "for its text");
        }
    }
    if (IsPlainUtf8(text)) {
        JoinStreamLinesInPlace(text);
    } else {
        // Bytes that are not plain UTF-8 (or a text in another Unicode form
        // with its byte-order mark) are decoded as a text stream decodes
        // them. The bytes in memory tell the decoded size; then they go, and
        // the file is read again piece by piece, decoded into a text of
        // exactly that size, so that the text is held once, as plain UTF-8
        // is, and never beside its bytes.
        QTextCodec* const codec = StreamCodec(text.data(), text.size());
        std::size_t decoded = 0;
        try {
            StreamDecoder measure(codec);
            const auto count = [&](const char*, std::size_t size) { decoded += size; };
            for (std::size_t at = 0; at < text.size(); at += kStreamPiece)
                measure.Decode(text.data() + at, std::min(kStreamPiece, text.size() - at), count);
            measure.Finish(count);
        } catch (const std::bad_alloc&) {
            throw NoMemoryToLoad(name, "more than", text.size(), "to decode its text");
        }
        std::string().swap(text);
        try {
            text.reserve(decoded);
        } catch (const std::bad_alloc&) {
            throw NoMemoryToLoad(name, "about", decoded, "for its decoded text");
        }
        if (!file.seek(0))
            throw LwError("Cannot open:" + name);
        try {
            StreamDecoder decoder(codec);
            const auto append = [&](const char* bytes, std::size_t size) { text.append(bytes, size); };
            char piece[kStreamPiece];
            for (bool end = false; !end;) {
                // Whole pieces, as in the measure above.
                std::size_t filled = 0;
                while (filled < sizeof piece) {
                    const qint64 got = file.read(piece + filled, static_cast<qint64>(sizeof piece - filled));
                    if (got < 0)
                        throw LwError("Cannot open:" + name);
                    if (got == 0) {
                        end = true;
                        break;
                    }
                    filled += static_cast<std::size_t>(got);
                }
                if (filled > 0)
                    decoder.Decode(piece, filled, append);
            }
            decoder.Finish(append);
        } catch (const std::bad_alloc&) {
            throw NoMemoryToLoad(name, "about", decoded, "for its decoded text");
        }
        JoinLinesInPlace(text, 0);
    }
    if (file.error() != QFileDevice::NoError)
        throw LwError("Cannot open:" + name);
    file.close();
    const std::size_t bytes = text.size();
    SetDocumentText(std::move(text));
    SetSourceFileName(name);

    SetStatusText("Analyzing...");
    SetState(StateAnalyzing);
    try {
        AnalyzeTagStructure();
    } catch (const std::bad_alloc&) {
        // The text goes first, so that the refusal can be worded.
        SetDocumentText(std::string());
        throw NoMemoryToLoad(name, "more than", bytes, "for its text and its tags");
    }
    SetState(StateDone);
}

void LwQBarnFile::Save()
{
    if (!IsWriteMode())
        return;
    saved_ = true;
    const std::string failure = "FILE CANNOT WRITE:" + QuotedName(fileName_.toUtf8().toStdString());
    LwAtomicFile file(nativeFileName_.empty() ? QFile::encodeName(fileName_).toStdString() : nativeFileName_);
    if (!file.Open())
        throw LwError(file.WithReason(failure));
    bool written = true;
    if (!Root()->Children().empty())
        WriteRackText(*Root()->Children().front(), [&](std::string_view piece) {
            // Through a QString, as the text stream does: bytes that are not
            // UTF-8 become replacement characters.
            const QByteArray utf8 = QString::fromUtf8(piece.data(), static_cast<int>(piece.size())).toUtf8();
            written = file.Write(utf8.constData(), static_cast<std::size_t>(utf8.size())) && written;
        });
    if (!written || !file.Commit())
        throw LwError(file.WithReason(failure));
}

void LwQBarnFile::WriteRack(const LwBarnXmlRack& rack, QTextStream& stream)
{
    WriteRackText(rack, [&stream](std::string_view piece) {
        stream << QString::fromUtf8(piece.data(), static_cast<int>(piece.size()));
    });
}
