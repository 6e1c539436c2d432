/*
 * Checks how change notifications are batched, ordered and passed on, and how characters and text
 * are classified by width, position and line break. The notification tests attach handlers,
 * trigger changes and then look at a counter or a shared log, so each expectation depends on the
 * calls before it. The character tests call free functions with fixed inputs and keep no state
 * between cases, apart from one string list that is refilled.
 */
#include "editor/charclass.h"
#include "editor/notify.h"

#include <gtest/gtest.h>

using namespace qv;

namespace {
// Listeners share one log, so the order of calls across different listeners can be read from it.
struct Listener {
    QStringList* log;
    QString name;
    void Hear(TPersistent*) { log->append(name); }
};
} // namespace

TEST(EditorNotify, UpdateCountBatchesAndUnmatchedEndSilences)
{
    TNotifyPersistent p;
    int fired = 0;
    p.OnChange = TNotifyEvent::Fn(&fired, [&](TPersistent* s) {
        EXPECT_EQ(s, &p);
        ++fired;
    });
    p.BeginUpdate();
    p.Changed();
    p.Changed();
    EXPECT_EQ(fired, 0);
    p.EndUpdate();
    EXPECT_EQ(fired, 1);
    p.EndUpdate(); // unmatched: count -1, Changed stays silent
    p.Changed();
    EXPECT_EQ(fired, 1);
    p.BeginUpdate(); // back to 0
    p.Changed();
    EXPECT_EQ(fired, 2);
    p.ChangedProc(&p); // own notification is not echoed
    EXPECT_EQ(fired, 2);
    TNotifyPersistent other;
    // Another object's notification is passed on as a change of p itself: the handler still
    // receives &p as sender. The update count is 0 here, so it fires at once.
    p.ChangedProc(&other);
    EXPECT_EQ(fired, 3);
}

TEST(EditorNotify, EventListCallsInOrderWithOwnerAndRemovesLastCopy)
{
    TPersistent owner;
    TNotifyEventList list(&owner);
    QStringList log;
    Listener a{&log, "A"}, b{&log, "B"};
    TPersistent* seen = nullptr;
    list.Add(TNotifyEvent::Of(&a, &Listener::Hear));
    list.Add(TNotifyEvent::Of(&b, &Listener::Hear));
    list.Add(TNotifyEvent::Of(&a, &Listener::Hear));
    list.Add(TNotifyEvent::Fn(&seen, [&](TPersistent* s) { seen = s; }));
    list.Changed();
    EXPECT_EQ(log, QStringList({"A", "B", "A"}));
    EXPECT_EQ(seen, &owner);
    // A newly built event for the same object and method matches the stored ones. Had the first
    // copy gone instead, the log would read B, A.
    list.Remove(TNotifyEvent::Of(&a, &Listener::Hear));
    log.clear();
    list.Changed();
    EXPECT_EQ(log, QStringList({"A", "B"})); // the later copy went
    list.Remove(TNotifyEvent::Of(&b, &Listener::Hear));
    list.Remove(TNotifyEvent::Of(&b, &Listener::Hear)); // not there: nothing
    log.clear();
    list.Changed();
    EXPECT_EQ(log, QStringList({"A"}));
}

TEST(EditorNotify, FileExtListIsCaseInsensitive)
{
    TFileExtComponent c;
    EXPECT_FALSE(c.HasExt(".sql"));
    c.SetFileExtList({".SQL", ".txt", ".sql"});
    // ".SQL" and ".sql" count as one entry, so three extensions given leave two. The dot belongs
    // to the extension, which is why "sql" is not found.
    EXPECT_EQ(c.FileExtList().Count(), 2);
    EXPECT_TRUE(c.HasExt(".sql"));
    EXPECT_FALSE(c.HasExt("sql"));
}

TEST(EditorCharClass, EastAsianWidthAndCombining)
{
    const struct {
        char32_t cp;
        int cls;
    } cases[] = {{0x41, eawNa}, {0x3042, eawW}, {0xFF21, eawF}, {0xFF71, eawH}, {0xE9, eawA}, {0x0E01, eawN},
                 {0x20000, eawW}, {0xF0000, eawN}, {0x3000, eawF}, {0x1100, eawW}, {0x115F, eawW}, {0x20A9, eawH},
                 {0xAC00, eawW}, {0xE000, eawA}, {0xFFFD, eawA}, {0xE0100, eawA}};
    for (const auto& c : cases)
        EXPECT_EQ(EastAsianWidthOf(c.cp), c.cls) << std::hex << uint32_t(c.cp);
    EXPECT_TRUE(IsCombiningChar(0x301));
    EXPECT_TRUE(IsCombiningChar(0x3099));
    EXPECT_TRUE(IsCombiningChar(0x1D165));
    EXPECT_FALSE(IsCombiningChar(0xCBF));
    EXPECT_FALSE(IsCombiningChar(0x41));
}

TEST(EditorCharClass, SurrogatesAndWideChars)
{
    const QString s = QString(QChar(0x61)) + QChar(0xD800) + QChar(0x62);
    // The lone surrogate is dropped and a 0 ends the result, while an empty string gives an empty
    // vector without that 0.
    EXPECT_EQ(UTF16ToUCS4(s), (std::vector<char32_t>{0x61, 0x62, 0}));
    EXPECT_TRUE(UTF16ToUCS4(QString()).empty());
    const QString pair = QString::fromUcs4(U"\U00020000");
    EXPECT_EQ(UTF16ToUCS4(pair), (std::vector<char32_t>{0x20000, 0}));
    EXPECT_EQ(SurrogateKindAt(pair, 1), 0); // the first unit is never classified
    EXPECT_EQ(SurrogateKindAt(pair, 2), 2);
    EXPECT_EQ(SurrogateKindAt(pair, 3), 0);

    const QString aHira = QString(QChar(0x61)) + QChar(0x3042);
    // Positions count from 1, so 2 is the hiragana; 0 and 3 fall outside the string and give
    // false.
    EXPECT_TRUE(IsWideCharAt(aHira, 2, false));
    EXPECT_FALSE(IsWideCharAt(aHira, 1, true));
    // U+00E9 has ambiguous width, and the last argument decides whether such characters count as
    // wide.
    EXPECT_TRUE(IsWideCharAt(QString(QChar(0xE9)), 1, true));
    EXPECT_FALSE(IsWideCharAt(QString(QChar(0xE9)), 1, false));
    EXPECT_FALSE(IsWideCharAt(aHira, 0, true));
    EXPECT_FALSE(IsWideCharAt(aHira, 3, true));
}

TEST(EditorCharClass, StringHelpers)
{
    // -1 tells an empty string from one without leading blanks, which gives 0.
    EXPECT_EQ(LeadingBlankWidth(u""), -1);
    EXPECT_EQ(LeadingBlankWidth(u"a"), 0);
    EXPECT_EQ(LeadingBlankWidth(u"  a"), 2);
    // The ideographic space counts as two columns and the plain space as one, making 3. A tab
    // stops this count, though TrimLeadingBlanks removes it.
    EXPECT_EQ(LeadingBlankWidth(QString(QChar(0x3000)) + " a"), 3);
    EXPECT_EQ(LeadingBlankWidth(u"\ta"), 0);
    EXPECT_EQ(TrimLeadingBlanks(QString("\t") + QChar(0x3000) + "a"), "a");
    EXPECT_TRUE(ContainsMBStr(u"c", u"abc"));
    // An empty search string is not found, unlike with QString::contains.
    EXPECT_FALSE(ContainsMBStr(u"", u"abc"));
    EXPECT_FALSE(ContainsMBStr(u"abcd", u"abc"));
    EXPECT_EQ(CountChar(u"a,b,c", u',', 3), 1);
    EXPECT_EQ(CharAt(u"ab", 3), QChar(0));

    QStringList l;
    SetStringsFromText(u"a\rb", l);
    EXPECT_EQ(l, QStringList({"a", "b"}));
    // The list is refilled, not appended to. A final line break ends the last line without
    // starting an empty one, so only a second break adds "".
    SetStringsFromText(u"a\r\n", l);
    EXPECT_EQ(l, QStringList({"a"}));
    SetStringsFromText(u"a\r\n\r\n", l);
    EXPECT_EQ(l, QStringList({"a", ""}));
    // A NUL is an ordinary character: the text after it is kept.
    SetStringsFromText(QString("a") + QChar(0) + "b\nc", l);
    EXPECT_EQ(l, QStringList({QString("a") + QChar(0) + "b", "c"}));
}

TEST(CharClass, LocaleToLCIDNamesTheEastAsianLocales)
{
    const std::pair<const char*, int> cases[] = {
        {"ja_JP", 1041}, {"ko_KR", 1042}, {"zh_CN", 2052}, {"zh_TW", 1028}, {"zh_HK", 3076},
        {"zh_SG", 4100}, {"en_US", 1033}, {"de_DE", 1033}, {"C", 1033},
    };
    for (const auto& [name, lcid] : cases) {
        EXPECT_EQ(qv::LocaleToLCID(QString::fromLatin1(name)), lcid) << name;
        // 1033 is also the result for de_DE and C, so here it stands for every locale that is not
        // East Asian.
        EXPECT_EQ(qv::IsEastAsianLocale(lcid), lcid != 1033) << name;
    }
}
