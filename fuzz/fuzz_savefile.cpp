// Throws generated files at the signature check, the load and the save.
//
// The input is the whole file. Its hash seeds the edits, so an input always replays the same
// run; a custom mutator now and then sets the chapter, the length or the signature, which byte
// mutations alone would seldom hit in a file of 37 KB. For every file:
//   - checkSignature gives the outcome its first bytes and length call for, and changes nothing;
//   - loadSave accepts exactly the files that carry the signature and are long enough to hold
//     every field, whatever the check found before it; a refused load leaves
//     the state, the image and the file alone, and a save after it is refused too;
//   - after an accepted load the values are the ones stored at their positions; a save without
//     an edit leaves the file byte for byte as it was; a save after random edits makes the file
//     exactly the original with the edited fields put in (so only the 740 field bytes of the
//     chapter can change, and never the length); a fresh load gives the edited values back; and
//     a save with the image from before that save is refused and changes nothing;
//   - a save whose file fails at a generated point (a write, the sync, the read-back from the
//     disk or the close, once or from then on, a write stopping part way) never changes the
//     length nor a byte outside the chapter's fields; where it says the file is as before, it
//     is; a second try completes the save. Where another program writes the file during such a
//     save, at a generated moment (before the first write, after any write of the save or of its
//     put-back, before the sync or before the read-back) and with no lease to hold it back (a
//     whole new save, one field, a cut, or a byte the editor loaded), every byte it wrote stays
//     as it wrote it, the length is what it left, and a failure message says of each block
//     truly whose values it holds.
// The positions below are written out from the documented layout on purpose, apart from the
// editor's own tables.

#include "editstate.h"
#include "platformfile.h"
#include "savefile.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <random>
#include <utility>
#include <vector>

extern "C" std::size_t LLVMFuzzerMutate(std::uint8_t *data, std::size_t size, std::size_t maxSize);

namespace {

constexpr qint64 ChapterAt = 93;
constexpr qint64 CommandersAt = 463;
constexpr qint64 StockShipsAt = 33958;
constexpr qint64 TechLevelsAt = 37431;
constexpr qint64 FullLength = 37463; // one past the last technology byte

std::optional<qint64> fundsAt(int chapter)
{
    constexpr qint64 offsets[] = {5205, 5245, 5257, 5209, 5209, 5209};
    if (chapter < 0 || chapter > 5)
        return std::nullopt;
    return offsets[chapter];
}

// ---- Reporting ----

struct Run
{
    const QByteArray *input = nullptr;
    int chapter = -1;
};
Run current;
std::unique_ptr<QTemporaryDir> directory; // made on first use, removed at exit or on a failure

[[noreturn]] void fail(const char *what)
{
    const QByteArray &input = *current.input;
    std::fprintf(stderr, "\nsave-file check failed: %s\nfile of %lld bytes, chapter %d, starts",
                 what, static_cast<long long>(input.size()), current.chapter);
    for (qsizetype i = 0; i < qMin<qsizetype>(16, input.size()); ++i)
        std::fprintf(stderr, " %02x", unsigned(static_cast<unsigned char>(input[i])));
    std::fputc('\n', stderr);
    directory.reset();
    __builtin_trap();
}

void require(bool condition, const char *what)
{
    if (!condition)
        fail(what);
}

// ---- Bytes ----

std::int32_t int32At(const QByteArray &bytes, qint64 offset)
{
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | static_cast<unsigned char>(bytes[offset + i]);
    return std::int32_t(value);
}

std::int16_t int16At(const QByteArray &bytes, qint64 offset)
{
    return std::int16_t(std::uint16_t(static_cast<unsigned char>(bytes[offset])
                                      | (static_cast<unsigned char>(bytes[offset + 1]) << 8)));
}

void putInt32(QByteArray &bytes, qint64 offset, std::int32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[offset + i] = char((std::uint32_t(value) >> (8 * i)) & 0xFF);
}

// Whether a save of this chapter may write the byte at this offset.
bool isFieldByte(qint64 offset, int chapter)
{
    const auto within = [offset](qint64 start, qint64 count) {
        return offset >= start && offset < start + 4 * count;
    };
    const auto funds = fundsAt(chapter);
    return within(CommandersAt, CommanderSlotCount) || within(StockShipsAt, StockShipSlotCount)
           || within(TechLevelsAt, TechLevelCount) || (funds && within(*funds, 1));
}

// ---- The file on disk ----

std::unique_ptr<QTemporaryDir> makeDirectory()
{
    // tmpfs when there is one: every save syncs to disk, and that must stay cheap.
    const QFileInfo shm(QStringLiteral("/dev/shm"));
    if (shm.isDir() && shm.isWritable())
        return std::make_unique<QTemporaryDir>(QStringLiteral("/dev/shm/talvero-fuzz-XXXXXX"));
    return std::make_unique<QTemporaryDir>();
}

QString savePath()
{
    if (!directory) {
        directory = makeDirectory();
        if (!directory->isValid()) {
            std::fprintf(stderr, "cannot create a temporary directory\n");
            std::abort();
        }
    }
    return directory->filePath(QStringLiteral("game.sav"));
}

void writeWhole(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        std::abort();
    }
}

QByteArray readWhole(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(path));
        std::abort();
    }
    return file.readAll();
}

// ---- Edits ----

class Random
{
public:
    explicit Random(const QByteArray &bytes)
    {
        std::uint64_t hash = 14695981039346656037u; // FNV-1a
        for (char c : bytes)
            hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211u;
        m_state = hash;
    }
    std::uint64_t next() // splitmix64
    {
        std::uint64_t z = (m_state += 0x9E3779B97F4A7C15u);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
        return z ^ (z >> 31);
    }
    int below(int bound) { return int(next() % std::uint64_t(bound)); }
    std::int32_t value()
    {
        constexpr std::int32_t notable[] = {-1,
                                            0,
                                            1,
                                            50,
                                            99,
                                            100,
                                            999999,
                                            std::numeric_limits<std::int32_t>::min(),
                                            std::numeric_limits<std::int32_t>::max()};
        if (below(2) == 0)
            return notable[below(int(std::size(notable)))];
        return std::int32_t(std::uint32_t(next()));
    }

private:
    std::uint64_t m_state = 0;
};

void applyEdits(EditState &state, Random &random)
{
    const int count = 1 + random.below(12);
    for (int i = 0; i < count; ++i) {
        switch (random.below(4)) {
        case 0:
            state.Funds = random.value(); // not written at all for an unknown chapter
            break;
        case 1:
            state.CommanderSlots[random.below(CommanderSlotCount)] = random.value();
            break;
        case 2:
            state.StockShips[random.below(StockShipSlotCount)] = random.value();
            break;
        default:
            state.TechLevels[random.below(TechLevelCount)] = random.value();
            break;
        }
    }
}

// A state whose numbers no load could leave there by chance.
EditState untouchedState(Random &random)
{
    EditState state;
    state.SaveFilePath = QStringLiteral("untouched");
    state.Chapter = qint16(random.next());
    state.Funds = random.value();
    for (auto &slot : state.CommanderSlots)
        slot = random.value();
    for (auto &slot : state.StockShips)
        slot = random.value();
    for (auto &level : state.TechLevels)
        level = random.value();
    return state;
}

// The file as a save of `state` over `original` must leave it.
QByteArray expectedAfterSave(QByteArray original, const EditState &state)
{
    for (int i = 0; i < CommanderSlotCount; ++i)
        putInt32(original, CommandersAt + 4 * i, state.CommanderSlots[i]);
    for (int i = 0; i < StockShipSlotCount; ++i)
        putInt32(original, StockShipsAt + 4 * i, state.StockShips[i]);
    for (int i = 0; i < TechLevelCount; ++i)
        putInt32(original, TechLevelsAt + 4 * i, state.TechLevels[i]);
    if (const auto funds = fundsAt(state.Chapter))
        putInt32(original, *funds, state.Funds);
    return original;
}

void checkLoadedValues(const QByteArray &bytes, const EditState &before, const EditState &state)
{
    require(state.SaveFilePath == before.SaveFilePath, "load changed the path");
    require(state.Chapter == int16At(bytes, ChapterAt), "chapter differs from the file");
    if (const auto funds = fundsAt(state.Chapter))
        require(state.Funds == int32At(bytes, *funds), "funds differ from the file");
    else
        require(state.Funds == before.Funds, "funds were read for an unknown chapter");
    for (int i = 0; i < CommanderSlotCount; ++i)
        require(state.CommanderSlots[i] == int32At(bytes, CommandersAt + 4 * i),
                "commander slot differs from the file");
    for (int i = 0; i < StockShipSlotCount; ++i)
        require(state.StockShips[i] == int32At(bytes, StockShipsAt + 4 * i),
                "stock-ship slot differs from the file");
    for (int i = 0; i < TechLevelCount; ++i)
        require(state.TechLevels[i] == int32At(bytes, TechLevelsAt + 4 * i),
                "technology level differs from the file");
}

void checkSignatureOutcome(const QString &path, const QByteArray &original)
{
    const bool signed_ = original.startsWith("TURN_TOTAL");
    const SignatureCheck check = checkSignature(path);
    if (!signed_)
        require(check.outcome == SignatureOutcome::NotSave, "no signature, yet not NotSave");
    else if (original.size() < FullLength)
        require(check.outcome == SignatureOutcome::TooShort
                    && check.problem.step == FileStep::TooShort,
                "short file with signature, yet not TooShort");
    else
        require(check.outcome == SignatureOutcome::Save, "full save, yet not Save");
    require(readWhole(path) == original, "the signature check changed the file");
}

void checkRefusedLoad(const QString &path, const QByteArray &original, Random &random)
{
    const EditState before = untouchedState(random);
    EditState state = before;
    SaveImage image;
    const FileOutcome loaded = loadSave(path, state, image);
    require(!loaded.ok(), "a file without the signature, or too short, was loaded");
    require(state == before, "a refused load changed the state");
    require(image == SaveImage(), "a refused load changed the image");
    require(readWhole(path) == original, "a refused load changed the file");

    applyEdits(state, random);
    require(!storeSave(path, state, image).ok(), "a save without an accepted load went through");
    require(readWhole(path) == original, "a refused save changed the file");
}

void checkAcceptedLoad(const QString &path, const QByteArray &original, Random &random)
{
    const EditState before = untouchedState(random);
    EditState state = before;
    SaveImage image;
    const FileOutcome loaded = loadSave(path, state, image);
    require(loaded.ok(), "a save long enough to hold every field was refused");
    current.chapter = state.Chapter;
    checkLoadedValues(original, before, state);
    require(image.fileSize == original.size(), "the image has the wrong length");
    require(image.head == original.left(FullLength), "the image holds other bytes");
    require(readWhole(path) == original, "the load changed the file");

    // A save without an edit.
    const EditState asLoaded = state;
    const SaveImage imageAsLoaded = image;
    require(storeSave(path, state, image).ok(), "a save without an edit failed");
    require(readWhole(path) == original, "a save without an edit changed the file");
    require(image == imageAsLoaded, "a save without an edit changed the image");

    // A save after edits.
    applyEdits(state, random);
    const EditState edited = state;
    require(storeSave(path, state, image).ok(), "a save after edits failed");
    require(state == edited, "the save changed the state");
    const QByteArray after = readWhole(path);
    require(after.size() == original.size(), "the save changed the file's length");
    for (qsizetype offset = 0; offset < after.size(); ++offset) {
        if (after[offset] != original[offset])
            require(isFieldByte(offset, state.Chapter),
                    "the save changed a byte outside the fields");
    }
    require(after == expectedAfterSave(original, edited), "the save wrote other values");
    require(image.head == after.left(FullLength) && image.fileSize == after.size(),
            "the image after the save does not describe the file");

    // A fresh load finds what was saved.
    const EditState beforeReload = untouchedState(random);
    EditState reloaded = beforeReload;
    SaveImage reloadedImage;
    require(loadSave(path, reloaded, reloadedImage).ok(), "the saved file could not be loaded");
    checkLoadedValues(after, beforeReload, reloaded);
    reloaded.SaveFilePath = edited.SaveFilePath;
    if (!fundsAt(edited.Chapter))
        reloaded.Funds = edited.Funds;
    require(reloaded == edited, "a fresh load gives other values than were saved");
    require(reloadedImage == image, "a fresh load gives another image");

    // The file has changed since the first load: a save from that load must not go through.
    if (after != original) {
        SaveImage stale = imageAsLoaded;
        require(!storeSave(path, asLoaded, stale).ok(), "a save over a changed file went through");
        require(stale == imageAsLoaded, "a refused save changed the image");
        require(readWhole(path) == after, "a refused save changed the file");
    }
}

// A save file whose operations fail at a chosen point, as a failing medium makes them.
class FailingFile : public PlatformFile::SaveHandle
{
public:
    enum Operation { Write, Sync, ReadFromDisk, Close, Count };

    FailingFile(Random &random)
        : m_operation(random.below(Count))
        , m_nth(1 + random.below(5))
        , m_always(random.below(2) == 0)
        , m_partly(random.below(3) == 0 ? random.below(600) : 0)
        , m_error(random.below(2) == 0 ? ENOSPC : EIO)
    {}

    // Another program's step, and the moment it comes: 0 after the check, 1 to 5 after that
    // write (of the save or of its put-back), 6 before the sync, 7 before the read-back.
    std::function<void()> anotherProgram;
    int moment = 6;

    bool readAt(qint64 offset, char *data, qint64 length) override
    {
        const bool read = SaveHandle::readAt(offset, data, length);
        if (m_reads++ == 0)
            act(0);
        return read;
    }
    bool writeAt(qint64 offset, const char *data, qint64 length, qint64 *written) override
    {
        if (!strikes(Write)) {
            const bool ok = SaveHandle::writeAt(offset, data, length, written);
            act(++m_writes);
            return ok;
        }
        const qint64 partly = qMin<qint64>(m_partly, length);
        if (partly > 0 && !SaveHandle::writeAt(offset, data, partly, written))
            return false;
        *written = partly;
        return fail(m_error);
    }
    bool sync() override
    {
        act(6);
        return strikes(Sync) ? fail(m_error) : SaveHandle::sync();
    }
    bool readFromDiskAt(qint64 offset, char *data, qint64 length) override
    {
        act(7);
        return strikes(ReadFromDisk) ? fail(m_error)
                                     : SaveHandle::readFromDiskAt(offset, data, length);
    }
    bool close() override
    {
        const bool closed = SaveHandle::close();
        return strikes(Close) ? fail(m_error) : closed;
    }

protected:
    // A file whose system grants no lease, so that nothing holds the other program back (with
    // one, its writes from this very process would wait for the lease-break time).
    bool tryToHoldOthersBack() override { return false; }

private:
    void act(int now)
    {
        if (now == moment && anotherProgram)
            std::exchange(anotherProgram, nullptr)();
    }

    bool strikes(int operation)
    {
        if (operation != m_operation)
            return false;
        const int call = ++m_calls;
        return call == m_nth || (m_always && call > m_nth);
    }

    int m_operation;
    int m_nth;
    bool m_always;
    qint64 m_partly;
    int m_error;
    int m_calls = 0;
    int m_reads = 0;
    int m_writes = 0;
};

// The blocks a save of the chapter writes, by the kind of field an outcome names them by.
struct NamedBlock
{
    SaveLayout::Field field;
    qint64 offset;
    qint64 length;
};

std::vector<NamedBlock> namedBlocks(int chapter)
{
    using SaveLayout::Field;
    std::vector<NamedBlock> blocks{{Field::Commanders, CommandersAt, 4 * CommanderSlotCount},
                                   {Field::StockShips, StockShipsAt, 4 * StockShipSlotCount},
                                   {Field::TechLevels, TechLevelsAt, 4 * TechLevelCount}};
    if (const auto funds = fundsAt(chapter))
        blocks.push_back({Field::Funds, *funds, 4});
    return blocks;
}

// Checks that an outcome that says what the file holds says it truly of every block: this
// save's values, the ones from before, neither, or cut off.
void checkWhatTheOutcomeSays(const FileOutcome &outcome, const QByteArray &after,
                             const QByteArray &before, const QByteArray &saved, int chapter)
{
    if (outcome.holdings.isEmpty())
        return;
    const auto blocks = namedBlocks(chapter);
    require(outcome.holdings.size() == qsizetype(blocks.size()),
            "a failed save leaves a block out of what the file holds");
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        const NamedBlock &block = blocks[i];
        const QByteArray here = after.mid(block.offset, block.length);
        Holds holds = Holds::Neither;
        if (here.size() < block.length)
            holds = Holds::Cut;
        else if (here == saved.mid(block.offset, block.length))
            holds = Holds::ThisSave;
        else if (here == before.mid(block.offset, block.length))
            holds = Holds::Before;
        require(outcome.holdings[qsizetype(i)] == BlockHolding{block.field, holds},
                "a failed save says a block holds what it does not");
    }
}

// Whether a failed save says that the file is as it was before the save.
bool saysAsBefore(const FileOutcome &outcome)
{
    return outcome.state == FileState::Unchanged && outcome.why != StateReason::NotStarted;
}

void checkFailedSave(const QString &path, const QByteArray &original, Random &random)
{
    writeWhole(path, original);
    EditState state;
    SaveImage image;
    require(loadSave(path, state, image).ok(), "the file could not be loaded again");
    applyEdits(state, random);
    const EditState edited = state;

    FailingFile file(random);
    QByteArray before; // the file just before the other program acted
    QByteArray foreign;
    const bool anotherProgram = random.below(4) == 0;
    if (anotherProgram) {
        file.moment = random.below(8);
        file.anotherProgram = [&] {
            before = readWhole(path);
            foreign = before;
            switch (random.below(4)) {
            case 0: // a whole new save of the same chapter
                for (qsizetype i = FullLength; i-- > 10;) {
                    if (i != ChapterAt && i != ChapterAt + 1)
                        foreign[i] = char(random.next());
                }
                break;
            case 1: { // one field of the save
                const auto blocks = namedBlocks(current.chapter);
                const NamedBlock &block = blocks[std::size_t(random.below(int(blocks.size())))];
                putInt32(foreign, block.offset + 4 * random.below(int(block.length / 4)),
                         random.value());
                break;
            }
            case 2: // cut, or made longer
                foreign.resize(random.below(int(FullLength) + 100));
                break;
            default: // a byte the editor loaded
                foreign[random.below(int(FullLength))] ^= char(1 + random.below(255));
                break;
            }
            writeWhole(path, foreign);
        };
    }
    const FileOutcome saved = storeSave(file, path, state, image);
    require(state == edited, "a failing save changed the state");
    const QByteArray after = readWhole(path);
    if (!foreign.isNull()) {
        require(after.size() == foreign.size(), "a save changed the length another program left");
        for (qsizetype offset = 0; offset < after.size(); ++offset) {
            const bool itsOwn = offset >= before.size() || foreign[offset] != before[offset];
            if (itsOwn || !isFieldByte(offset, current.chapter))
                require(after[offset] == foreign[offset],
                        "a save wrote over what another program wrote");
        }
        if (!saved.ok()) {
            checkWhatTheOutcomeSays(saved, after, original, expectedAfterSave(original, edited),
                                    current.chapter);
            if (saysAsBefore(saved))
                require(after == original, "a failed save said the file was as before");
        } else {
            require(after == expectedAfterSave(original, edited), "a save reported whole is not");
        }
        return;
    }
    require(after.size() == original.size(), "a failing save changed the file's length");
    for (qsizetype offset = 0; offset < after.size(); ++offset) {
        if (after[offset] != original[offset])
            require(isFieldByte(offset, state.Chapter),
                    "a failing save changed a byte outside the fields");
    }
    if (saved.ok()) {
        require(after == expectedAfterSave(original, edited), "a save reported whole is not");
        return;
    }
    if (saysAsBefore(saved))
        require(after == original, "a failed save said the file was as before, and it is not");
    const FileOutcome retried = storeSave(path, state, image);
    require(retried.ok(), "a second try after a failed save was refused");
    require(readWhole(path) == expectedAfterSave(original, edited),
            "a second try did not complete the save");
}

} // namespace

// Mostly libFuzzer's own mutations; now and then a change a byte-level mutation would hardly ever
// make: another chapter, a length at the edge of a complete save, the signature put back.
extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t *data, std::size_t size,
                                               std::size_t maxSize, unsigned int seed)
{
    std::minstd_rand random(seed);
    switch (random() % 8) {
    case 0:
        if (size >= std::size_t(ChapterAt + 2)) {
            constexpr std::int16_t chapters[] = {-32768, -1, 0, 1, 2, 3, 4, 5, 6, 7, 32767};
            const auto chapter = std::uint16_t(chapters[random() % std::size(chapters)]);
            data[ChapterAt] = std::uint8_t(chapter & 0xFF);
            data[ChapterAt + 1] = std::uint8_t(chapter >> 8);
            return size;
        }
        break;
    case 1: {
        const std::size_t length = std::size_t(FullLength) - 2 + random() % 4; // 37461 to 37464
        if (length <= maxSize) {
            for (std::size_t i = size; i < length; ++i)
                data[i] = std::uint8_t(random());
            return length;
        }
        break;
    }
    case 2:
        if (size >= 10) {
            std::memcpy(data, "TURN_TOTAL", 10);
            return size;
        }
        break;
    default:
        break;
    }
    return LLVMFuzzerMutate(data, size, maxSize);
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray original(reinterpret_cast<const char *>(data), qsizetype(size));
    current = Run{&original, -1};
    const QString path = savePath();
    writeWhole(path, original);
    Random random(original);

    checkSignatureOutcome(path, original);
    if (original.size() >= FullLength && original.startsWith("TURN_TOTAL")) {
        checkAcceptedLoad(path, original, random);
        checkFailedSave(path, original, random);
    } else
        checkRefusedLoad(path, original, random);
    return 0;
}
