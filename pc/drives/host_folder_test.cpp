/*
 * Mounts a temporary host folder as a DOS medium and compares the two views of it: what DOS gets
 * back through the medium and what the host finds with plain file calls. The tests set a scene on
 * one side, act, and then look from the other. The folder outlives a mount, so a second mount in
 * the same test sees what the first one left on disk. A second folder, outside the mounted one, is
 * the target of symbolic links and has to come through untouched.
 */
#include "pc/drives/host_folder.h"
#include "pc/drives/host_attributes.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "harness/medium_read.h"
#include "harness/test_pc.h"

namespace pc {
namespace {

namespace fs = std::filesystem;
using harness::Bytes;
using harness::Config;
using harness::MediumPath;
using harness::ReadHostFile;
using harness::ReadMediumFile;
using harness::TempDir;
using harness::WriteHostFile;

// Reduces a listing to its names in the order given, so one comparison checks contents, order and
// the absence of extra entries.
std::vector<std::string> Names(const std::vector<DirEntry>& entries) {
  std::vector<std::string> names;
  for (const DirEntry& e : entries) names.push_back(e.name.ToString());
  return names;
}

// One 512-byte sector per cluster, 100 clusters and four root entries: small enough to fill in a
// test, and a file takes its size divided by 512, rounded up, in clusters.
constexpr DiskGeometry kSmall{512, 1, 100, 4};
// The seconds are even, so the stamp survives DOS's two-second steps unchanged.
constexpr DosStamp kStamp = MakeDosStamp(1994, 3, 15, 9, 30, 0);

class HostFolderTest : public ::testing::Test {
 protected:
  // The default geometry leaves room to spare for tests that do not count clusters or entries. The
  // check is an EXPECT because ASSERT cannot be used in a function that returns a value.
  std::shared_ptr<HostFolder> Mount(DiskGeometry geometry = {512, 1, 2847, 224}) {
    HostFolder::MountResult m = HostFolder::Mount(dir_.path(), geometry);
    EXPECT_TRUE(m.medium) << m.error;
    return m.medium;
  }
  fs::path Host(std::string_view name) const { return dir_.path() / name; }

  TempDir dir_;
  // Never mounted: a change in here means that an operation got out of dir_ through a link.
  TempDir outside_;
};

TEST_F(HostFolderTest, ListsOnlyDosNamesInFcbOrder) {
  WriteHostFile(Host("ZETA.TXT"), "z");
  WriteHostFile(Host("ALPHA"), "a");
  // This pair tells the two sort orders apart. As plain strings "A-B" comes first, because '-' is
  // below '.'; in FCB form the space that pads "A" is below '-', so "A.B" does.
  WriteHostFile(Host("A.B"), "");
  WriteHostFile(Host("A-B"), "");
  WriteHostFile(Host("alpha.txt"), "lower case");
  WriteHostFile(Host("LONGFILENAME.TXT"), "long");
  WriteHostFile(Host("CON"), "device name");
  fs::create_directory(Host("SUB"));
  WriteHostFile(Host("SUB") / "INNER.DAT", "i");
  fs::create_symlink(Host("ALPHA"), Host("LINK.TXT"));
  fs::create_directory_symlink(outside_.path(), Host("OUT"));
  // Asserted, because without the pipe the kNotFound expected for PIPE below would pass for the
  // wrong reason.
  ASSERT_EQ(mkfifo(Host("PIPE").c_str(), 0600), 0);

  auto medium = Mount();
  MediumResult<std::vector<DirEntry>> root = medium->List({});
  ASSERT_TRUE(root.ok());
  // "A.B" is "A       B  " in FCB form and sorts before "A-B     ".
  EXPECT_EQ(Names(root.value),
            (std::vector<std::string>{"A.B", "A-B", "ALPHA", "SUB", "ZETA.TXT"}));

  MediumResult<std::vector<DirEntry>> sub = medium->List(MediumPath({"SUB"}));
  ASSERT_TRUE(sub.ok());
  EXPECT_EQ(Names(sub.value), (std::vector<std::string>{".", "..", "INNER.DAT"}));
  // "." carries the directory bit alone; the archive default is for files without an extended
  // attribute.
  EXPECT_EQ(sub.value[0].attributes, dos_attr::kDirectory);
  EXPECT_EQ(medium->Stat(MediumPath({"SUB", "INNER.DAT"})).value.size_bytes, 1u);

  // Being left out of the listing is not enough: asking for the exact name has to fail as well.
  for (std::string_view hidden : {"LINK.TXT", "OUT", "PIPE", "CON"}) {
    EXPECT_EQ(medium->Stat(MediumPath({hidden})).status, MediumStatus::kNotFound) << hidden;
  }
}

TEST_F(HostFolderTest, NothingReachesThroughSymbolicLinks) {
  WriteHostFile(outside_.path() / "SECRET.TXT", "secret");
  fs::create_directory_symlink(outside_.path(), Host("OUT"));
  fs::create_symlink(outside_.path() / "SECRET.TXT", Host("LINK.TXT"));
  auto medium = Mount();

  // Here the link is a directory on the way to the name, so the lookup of the parent fails and the
  // answer is kPathNotFound. With LINK.TXT below the parent is the root, which opens, and it is
  // the name itself that is not there.
  const DosPath through_dir = MediumPath({"OUT", "SECRET.TXT"});
  EXPECT_EQ(medium->Stat(through_dir).status, MediumStatus::kPathNotFound);
  EXPECT_EQ(medium->OpenFile(through_dir, false).status, MediumStatus::kPathNotFound);
  EXPECT_EQ(medium->CreateFile(MediumPath({"OUT", "NEW.TXT"}), 0, kStamp).status,
            MediumStatus::kPathNotFound);
  EXPECT_EQ(medium->MakeDirectory(MediumPath({"OUT", "NEWDIR"}), kStamp),
            MediumStatus::kPathNotFound);
  EXPECT_EQ(medium->DeleteFile(through_dir), MediumStatus::kPathNotFound);
  EXPECT_EQ(medium->SetAttributes(through_dir, dos_attr::kHidden), MediumStatus::kPathNotFound);
  EXPECT_EQ(medium->List(MediumPath({"OUT"})).status, MediumStatus::kPathNotFound);

  const DosPath link = MediumPath({"LINK.TXT"});
  EXPECT_EQ(medium->OpenFile(link, true).status, MediumStatus::kNotFound);
  // Creating is the one call that cannot answer kNotFound: the name is taken on the host by
  // something DOS cannot see, so it is neither created nor emptied, and the call is denied.
  EXPECT_EQ(medium->CreateFile(link, 0, kStamp).status, MediumStatus::kAccessDenied);
  EXPECT_EQ(medium->DeleteFile(link), MediumStatus::kNotFound);
  EXPECT_EQ(medium->SetAttributes(link, dos_attr::kReadOnly), MediumStatus::kNotFound);
  EXPECT_EQ(medium->SetStamp(link, kStamp), MediumStatus::kNotFound);
  EXPECT_EQ(medium->Rename(link, MediumPath({"MINE.TXT"})), MediumStatus::kNotFound);

  // The statuses alone do not prove that nothing happened, so the host side is checked too: the
  // target keeps its text and the link is still a link.
  EXPECT_EQ(ReadHostFile(outside_.path() / "SECRET.TXT"), "secret");
  EXPECT_TRUE(fs::is_symlink(Host("LINK.TXT")));
  // One entry, SECRET.TXT, means that neither NEW.TXT nor NEWDIR was made through the link.
  EXPECT_EQ(std::distance(fs::directory_iterator(outside_.path()), fs::directory_iterator()), 1);
}

// The inner block ends the first medium's life before the second mount, so the values checked
// afterwards can only have come from the host's own metadata.
TEST_F(HostFolderTest, AttributesAndStampsSurviveARemount) {
  {
    auto medium = Mount();
    ASSERT_TRUE(
        medium->CreateFile(MediumPath({"HID.SYS"}), dos_attr::kHidden | dos_attr::kSystem, kStamp)
            .ok());
    ASSERT_TRUE(
        medium->CreateFile(MediumPath({"RO.TXT"}), dos_attr::kReadOnly | dos_attr::kArchive, kStamp)
            .ok());
    ASSERT_EQ(medium->MakeDirectory(MediumPath({"DIR"}), kStamp), MediumStatus::kOk);
    // Passes the hidden bit without the directory bit, which the table below still expects to read
    // back. The stamp given at creation has to survive this change as well.
    ASSERT_EQ(medium->SetAttributes(MediumPath({"DIR"}), dos_attr::kHidden), MediumStatus::kOk);
  }
  WriteHostFile(Host("PLAIN.TXT"), "made on the host");

  auto medium = Mount();
  struct Case {
    std::string_view name;
    uint8_t attributes;
  } cases[] = {
      {"HID.SYS", dos_attr::kHidden | dos_attr::kSystem},
      {"RO.TXT", dos_attr::kReadOnly | dos_attr::kArchive},
      {"DIR", dos_attr::kDirectory | dos_attr::kHidden},
      {"PLAIN.TXT", dos_attr::kArchive},  // no extended attribute yet
  };
  for (const Case& c : cases) {
    MediumResult<DirEntry> e = medium->Stat(MediumPath({c.name}));
    ASSERT_TRUE(e.ok()) << c.name;
    EXPECT_EQ(e.value.attributes, c.attributes) << c.name;
    // PLAIN.TXT was written by the host just now, so its stamp is the current time and cannot be
    // compared with kStamp.
    if (c.name != "PLAIN.TXT") {
      EXPECT_EQ(e.value.stamp, kStamp) << c.name;
    }
  }

  char value[8] = {};
  // getxattr adds no terminator, so one byte of the zeroed buffer is held back to end the string.
  // Hidden 0x02 and system 0x04 give "0x06".
  ASSERT_GT(getxattr(Host("HID.SYS").c_str(), kDosAttributeXattr, value, sizeof value - 1), 0);
  EXPECT_STREQ(value, "0x06");
  struct stat st {};
  ASSERT_EQ(stat(Host("RO.TXT").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0222, 0u);  // read-only mirrored to the write bits
  EXPECT_EQ(st.st_mtim.tv_sec, DosStampToUnixSeconds(kStamp));

  // Clearing read-only must give the owner's write bit back, or the host would still refuse writes
  // and the next Stat would report read-only again.
  ASSERT_EQ(medium->SetAttributes(MediumPath({"RO.TXT"}), dos_attr::kArchive), MediumStatus::kOk);
  ASSERT_EQ(stat(Host("RO.TXT").c_str(), &st), 0);
  EXPECT_NE(st.st_mode & S_IWUSR, 0u);

  // A file made read-only on the host reads as read-only.
  ASSERT_EQ(chmod(Host("PLAIN.TXT").c_str(), 0444), 0);
  // There is still no extended attribute here: read-only comes from the missing write bits and
  // archive from the default for files without one.
  EXPECT_EQ(medium->Stat(MediumPath({"PLAIN.TXT"})).value.attributes,
            dos_attr::kReadOnly | dos_attr::kArchive);
  // The file is read-only at this point, which must not stop its stamp from being set.
  ASSERT_EQ(medium->SetStamp(MediumPath({"PLAIN.TXT"}), MakeDosStamp(2001, 9, 8, 7, 6, 4)),
            MediumStatus::kOk);
  EXPECT_EQ(medium->Stat(MediumPath({"PLAIN.TXT"})).value.stamp, MakeDosStamp(2001, 9, 8, 7, 6, 4));
}

// DOS lets a program create a read-only file and fill it through the handle it got, so the
// read-only bit may only affect later opens.
TEST_F(HostFolderTest, CreatedReadOnlyFileStaysWritableThroughItsHandle) {
  auto medium = Mount();
  MediumResult<std::unique_ptr<MediumFile>> file =
      medium->CreateFile(MediumPath({"LOCKED"}), dos_attr::kReadOnly, kStamp);
  ASSERT_TRUE(file.ok());
  const uint8_t bytes[] = {'o', 'k'};
  EXPECT_EQ(file.value->Write(0, bytes), MediumStatus::kOk);
  EXPECT_EQ(file.value->MarkArchive(), MediumStatus::kOk);
  EXPECT_EQ(ReadHostFile(Host("LOCKED")), "ok");
  // The file was created without the archive bit; it is there now because of the calls made
  // through the handle, and read-only has been kept beside it.
  EXPECT_EQ(medium->Stat(MediumPath({"LOCKED"})).value.attributes,
            dos_attr::kReadOnly | dos_attr::kArchive);
}

TEST_F(HostFolderTest, CountsClustersAndRefusesWritesThatDoNotFit) {
  WriteHostFile(Host("OLD.DAT"), std::string(1000, 'x'));        // two clusters
  fs::create_directory(Host("SUB"));                             // one
  WriteHostFile(Host("SUB") / "IN.DAT", std::string(513, 'y'));  // two
  WriteHostFile(Host("invisible"), std::string(5000, 'z'));      // not DOS's
  auto medium = Mount(kSmall);
  // 2 + 1 + 2 clusters; the lower-case file would have added ten.
  EXPECT_EQ(medium->used_clusters(), 5u);
  EXPECT_EQ(medium->FreeClusters(), 95u);

  MediumResult<std::unique_ptr<MediumFile>> file =
      medium->CreateFile(MediumPath({"NEW.DAT"}), 0, kStamp);
  ASSERT_TRUE(file.ok());
  // 90 clusters on top of the 5 in use leave 5 of the 100.
  std::vector<uint8_t> chunk(512 * 90, 1);
  EXPECT_EQ(file.value->Write(0, chunk), MediumStatus::kOk);
  EXPECT_EQ(medium->FreeClusters(), 5u);
  // Six more clusters do not fit: nothing is written.
  std::vector<uint8_t> big(512 * 5 + 1, 2);
  // The write starts at a cluster boundary, and 2561 bytes need six clusters where five are free.
  // It is refused as a whole, not cut to what fits, so the size checked next is unchanged.
  EXPECT_EQ(file.value->Write(static_cast<uint32_t>(chunk.size()), big), MediumStatus::kDiskFull);
  EXPECT_EQ(file.value->Size(), chunk.size());
  // Overwriting inside the file needs no cluster.
  EXPECT_EQ(file.value->Write(0, big), MediumStatus::kOk);
  EXPECT_EQ(file.value->Resize(512 * 96), MediumStatus::kDiskFull);
  // Growing from 90 to 95 clusters takes exactly the last five; 96 would have needed a sixth. The
  // limit itself must still be allowed.
  EXPECT_EQ(file.value->Resize(512 * 95), MediumStatus::kOk);
  EXPECT_EQ(medium->FreeClusters(), 0u);
  // A subdirectory costs a cluster of its own, so it fails on a full disk even though SUB, unlike
  // the root, has no fixed number of entries.
  EXPECT_EQ(medium->MakeDirectory(MediumPath({"SUB", "MORE"}), kStamp), MediumStatus::kDiskFull);

  // Cutting the file to nothing returns its 95 clusters at once, while the handle is still open.
  EXPECT_EQ(file.value->Resize(0), MediumStatus::kOk);
  EXPECT_EQ(medium->FreeClusters(), 95u);
  EXPECT_EQ(medium->DeleteFile(MediumPath({"OLD.DAT"})), MediumStatus::kOk);
  EXPECT_EQ(medium->FreeClusters(), 97u);
  // Emptying by create gives the clusters back too.
  ASSERT_TRUE(medium->CreateFile(MediumPath({"SUB", "IN.DAT"}), 0, kStamp).ok());
  // IN.DAT's two clusters are back, so the one still in use is SUB itself.
  EXPECT_EQ(medium->FreeClusters(), 99u);
}

TEST_F(HostFolderTest, SeesWhatAnotherProgramChangesBetweenCalls) {
  fs::create_directories(Host("A") / "B");
  WriteHostFile(Host("A") / "B" / "F.TXT", "one");
  auto medium = Mount();
  // Long enough for the medium to keep what it read of F.TXT.
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  // These first answers are the baseline: had the medium held on to them, the checks after each
  // host change would show the old values.
  EXPECT_EQ(medium->Stat(MediumPath({"A", "B", "F.TXT"})).value.attributes, dos_attr::kArchive);
  EXPECT_EQ(Names(medium->List(MediumPath({"A", "B"})).value),
            (std::vector<std::string>{".", "..", "F.TXT"}));

  // Another program hides the file and makes it longer...
  ASSERT_EQ(setxattr(Host("A/B/F.TXT").c_str(), kDosAttributeXattr, "0x02", 4, 0), 0);
  // Six bytes instead of three. The rewrite has to leave the extended attribute in place, since
  // the next Stat expects the new size and the hidden bit together.
  WriteHostFile(Host("A") / "B" / "F.TXT", "longer");
  MediumResult<DirEntry> changed = medium->Stat(MediumPath({"A", "B", "F.TXT"}));
  EXPECT_EQ(changed.value.attributes, dos_attr::kHidden);
  EXPECT_EQ(changed.value.size_bytes, 6u);
  // ...then moves A\B away and puts another directory in its place.
  fs::rename(Host("A") / "B", Host("A") / "OLD");
  // The path A\B is now a different directory on the host, so a descriptor held from the earlier
  // listing would still lead to F.TXT in OLD.
  fs::create_directory(Host("A") / "B");
  WriteHostFile(Host("A") / "B" / "G.TXT", "");
  EXPECT_EQ(Names(medium->List(MediumPath({"A", "B"})).value),
            (std::vector<std::string>{".", "..", "G.TXT"}));
  EXPECT_EQ(medium->Stat(MediumPath({"A", "B", "F.TXT"})).status, MediumStatus::kNotFound);
  // The extended attribute belongs to the file and not to its path, so it moves along with the
  // renamed directory.
  EXPECT_EQ(medium->Stat(MediumPath({"A", "OLD", "F.TXT"})).value.attributes, dos_attr::kHidden);
}

// Small reads come from a block read ahead: what another handle of the same file writes, cuts
// or empties shows in the next read, and a read past what the block holds goes to the file.
TEST_F(HostFolderTest, ReadsAheadInStepWithEveryHandleOfTheFile) {
  // The letters repeat every 26 bytes, so data taken from a slightly wrong offset does not match.
  std::string bytes(10000, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>('a' + i % 26);
  WriteHostFile(Host("LOG"), bytes);
  auto medium = Mount();
  MediumResult<std::unique_ptr<MediumFile>> reader = medium->OpenFile(MediumPath({"LOG"}), false);
  MediumResult<std::unique_ptr<MediumFile>> writer = medium->OpenFile(MediumPath({"LOG"}), true);
  ASSERT_TRUE(reader.ok() && writer.ok());
  // Reads go through the read-only handle while changes are made through the writer or the medium,
  // so the two handles have to agree at each step.
  auto read = [&](uint32_t offset, size_t n) { return ReadMediumFile(*reader.value, offset, n); };
  EXPECT_EQ(read(0, 31), bytes.substr(0, 31));
  // Changes bytes 40 to 46, which lie beyond the first read but inside the block read ahead for
  // it. The next read covers 31 to 61: nine old bytes, the seven new ones and fifteen old ones.
  ASSERT_EQ(writer.value->Write(40, Bytes("WRITTEN")), MediumStatus::kOk);
  EXPECT_EQ(read(31, 31), bytes.substr(31, 9) + "WRITTEN" + bytes.substr(47, 15));
  EXPECT_EQ(read(4090, 12), bytes.substr(4090, 12));  // across the block's end
  // The new end is one byte short of the block's end, so a read at 4090 gets bytes 4090 to 4094
  // and stops.
  ASSERT_EQ(writer.value->Resize(4095), MediumStatus::kOk);
  EXPECT_EQ(read(4090, 12), bytes.substr(4090, 5));
  // Creating over an existing name empties the file under both open handles; the reader must see
  // the end of file at once and not its old block.
  ASSERT_TRUE(medium->CreateFile(MediumPath({"LOG"}), 0, kStamp).ok());
  EXPECT_EQ(read(0, 31), "");
  ASSERT_EQ(writer.value->Write(0, Bytes("again")), MediumStatus::kOk);
  EXPECT_EQ(read(0, 5), "again");
}

TEST_F(HostFolderTest, RootDirectoryHasAFixedNumberOfEntries) {
  WriteHostFile(Host("lower.txt"), "not counted");
  auto medium = Mount(kSmall);  // four root entries
  // SUB takes one of the four root entries, and A, B and C take the rest.
  ASSERT_EQ(medium->MakeDirectory(MediumPath({"SUB"}), kStamp), MediumStatus::kOk);
  for (std::string_view name : {"A", "B", "C"}) {
    ASSERT_TRUE(medium->CreateFile(MediumPath({name}), 0, kStamp).ok()) << name;
  }
  EXPECT_EQ(medium->CreateFile(MediumPath({"D"}), 0, kStamp).status, MediumStatus::kDirectoryFull);
  EXPECT_EQ(medium->MakeDirectory(MediumPath({"E"}), kStamp), MediumStatus::kDirectoryFull);
  EXPECT_TRUE(
      medium->CreateFile(MediumPath({"A"}), 0, kStamp).ok());  // emptying takes no new entry
  // A rename inside the root gives up one entry and takes one, so it works in a full root.
  EXPECT_EQ(medium->Rename(MediumPath({"A"}), MediumPath({"Z"})), MediumStatus::kOk);
  // Five files, one more than the root could hold: the limit does not apply to subdirectories.
  for (std::string_view name : {"S1", "S2", "S3", "S4", "S5"}) {
    ASSERT_TRUE(medium->CreateFile(MediumPath({"SUB", name}), 0, kStamp).ok()) << name;
  }
  // Moving a file into the root needs a new entry there, so it fails until B is deleted.
  EXPECT_EQ(medium->Rename(MediumPath({"SUB", "S1"}), MediumPath({"S1"})),
            MediumStatus::kDirectoryFull);
  EXPECT_EQ(medium->DeleteFile(MediumPath({"B"})), MediumStatus::kOk);
  EXPECT_EQ(medium->Rename(MediumPath({"SUB", "S1"}), MediumPath({"S1"})), MediumStatus::kOk);
}

TEST_F(HostFolderTest, NeverReplacesOrRemovesWhatDosCannotSee) {
  auto medium = Mount();
  ASSERT_TRUE(medium->CreateFile(MediumPath({"A.TXT"}), 0, kStamp).ok());
  ASSERT_TRUE(medium->CreateFile(MediumPath({"B.TXT"}), 0, kStamp).ok());
  // Both names are visible here: the host's own rename would silently replace B.TXT, while DOS
  // expects an error.
  EXPECT_EQ(medium->Rename(MediumPath({"A.TXT"}), MediumPath({"B.TXT"})), MediumStatus::kExists);

  ASSERT_EQ(medium->MakeDirectory(MediumPath({"KEEP"}), kStamp), MediumStatus::kOk);
  WriteHostFile(Host("KEEP") / "notes.txt", "host only");
  EXPECT_EQ(medium->List(MediumPath({"KEEP"})).value.size(), 2u);  // "." and ".."
  // DOS sees an empty directory, yet it must not be removed, because that would either lose the
  // host's file or leave it without a folder.
  EXPECT_EQ(medium->RemoveDirectory(MediumPath({"KEEP"})), MediumStatus::kNotEmpty);
  EXPECT_EQ(ReadHostFile(Host("KEEP") / "notes.txt"), "host only");
}

}  // namespace
}  // namespace pc
