// activex_test.cpp - ActiveXObject and Enumerator against the recording server: the exact shape of every call
// (members, flags, argument order, named arguments), the conversions both ways, events and the errors.
#include "automation/conversions.h"
#include "unit/com/automation_fixture.h"

#include <gtest/gtest.h>

#include "core/errors.h"
#include "text/date_calc.h"

namespace {

using Log = std::vector<std::string>;

// Each test gets a fresh fixture whose shared recording server answers to 'Test.Recorder'; SetUp
// fills it with the members most cases rely on.
class ActiveXTest : public ::testing::Test
{
protected:
    // Only Default is registered under kDispIdValue, so subscripts that name no member reach it;
    // Two's trailing 2 and Fail's HR::kFail are what the Errors cases rely on.
    void SetUp() override
    {
        TRecordingServer& s = *fixture.server;
        s.AddMethod("Method", TVariant::String("done"));
        s.AddMethod("Two", TVariant(), HR::kOk, 2);
        s.AddMethod("Fail", TVariant(), HR::kFail);
        s.AddMethod("Cell");
        s.AddProperty("Value", TVariant::Int32(7));
        s.AddProperty("Item", TVariant::String("item"));
        s.AddProperty("Name", TVariant::String("\xE6\x97\xA5\xE6\x9C\xAC")); // two kanji in UTF-8
        s.AddProperty("Default", TVariant::String("by default"), kDispIdValue);
    }
    std::string Run(const std::string& script) { return fixture.Run(script); }
    Log ServerLog() const { return fixture.server->Log(); }

    TAutomationFixture fixture;
};

// The server log lists arguments last-to-first: o.Method('a', 1) logs I4 1 before BSTR "a". A put
// adds named(-3) to its value. A member's first use on an object logs a bare PROPERTYGET() probe
// that later uses skip.
TEST_F(ActiveXTest, CallShapes)
{
    struct Case {
        const char* script;
        Log log;
    };
    // Subscripting with a number goes to the Default member, and the number arrives as BSTR "3".
    // The null-and-1.5 case shows the script kinds: null goes out as NULL, a call that returns
    // nothing as EMPTY, true as BOOL, the object as DISPATCH. Names every script object has, such
    // as toString, never reach the server.
    const Case cases[] = {
        {"o.Method('a', 1);",
         {"Method PROPERTYGET()", "Method METHOD|PROPERTYGET(I4 1, BSTR \"a\")"}},
        {"o.Value = 5;", {"Value PROPERTYPUT(I4 5) named(-3)"}},
        {"o.Item = [2, 'x'];", {"Item PROPERTYPUT(BSTR \"x\", I4 2) named(-3)"}},
        {"o['Value'] = 6;", {"Value PROPERTYPUT(I4 6) named(-3)"}},
        {"o.Cell(1, 2) = 'v';",
         {"Cell PROPERTYGET()", "Cell PROPERTYPUT(BSTR \"v\", I4 2, I4 1) named(-3)"}},
        {"function nothing() {} o.Method(null, 1.5, true, nothing(), 'x', o);",
         {"Method PROPERTYGET()",
          "Method METHOD|PROPERTYGET(DISPATCH object, BSTR \"x\", EMPTY, BOOL True, R8 1.5, NULL)"}},
        {"o.Method(); o.Method(); o.Method;",
         {"Method PROPERTYGET()", "Method METHOD|PROPERTYGET()", "Method METHOD|PROPERTYGET()"}},
        {"x = o[3];", {"Default METHOD|PROPERTYGET(BSTR \"3\")"}},
        {"println(o.Value);", {"Value PROPERTYGET()"}},
        // The names every object has are the object's own.
        {"o.toString();", {}},
        // A method's function value called on its own keeps its member and object.
        {"f = o.Method; f(9);", {"Method PROPERTYGET()", "Method METHOD|PROPERTYGET(I4 9)"}},
    };
    // NewServer swaps in an empty server, so SetUp must run again to register the members on it.
    // Without that, every case after the first would fail lookup.
    for (const Case& c : cases) {
        fixture.NewServer();
        SetUp();
        Run(std::string("o = new ActiveXObject('Test.Recorder');") + c.script);
        EXPECT_EQ(fixture.Error(), "") << c.script;
        EXPECT_EQ(ServerLog(), c.log) << c.script;
    }
}

// Three uses of Value ask the server for the name once, which shows the identifier is cached per
// object. The stored I4 2 shows the second put landed.
TEST_F(ActiveXTest, NamesAreLookedUpOnce)
{
    Run("o = new ActiveXObject('Test.Recorder'); o.Value = 1; o.Value = 2; x = o.Value;");
    EXPECT_EQ(fixture.server->LookupCount("Value"), 1);
    EXPECT_EQ(fixture.server->PropertyValue("Value").Describe(), "I4 2");
}

// Each server kind is mapped to a script value. A date becomes a Date, Null becomes null, Bool and
// Single become boolean and number. Int64, Currency and arrays come back undefined, as the second
// printed line shows.
TEST_F(ActiveXTest, ResultsBecomeScriptValues)
{
    TRecordingServer& s = *fixture.server;
    TDateParts parts{2024, 2, 29, 13, 45, 30, 0, 0};
    int64_t ms = 0;
    ASSERT_TRUE(EncodeMs(parts, ms));
    // Reading the encoded milliseconds as local time before converting means the script's local
    // getters read back 13:45:30 on 2024/2/29.
    double local_date = AutomationDateFromTimeValue(static_cast<double>(UtcFromLocalMs(ms)));
    s.AddProperty("When", TVariant::Date(local_date));
    s.AddProperty("Big", TVariant::Int64(1));
    s.AddProperty("Money", TVariant::Currency(10000));
    s.AddProperty("Nothing", TVariant::Null());
    s.AddProperty("Flag", TVariant::Bool(true));
    s.AddProperty("Ratio", TVariant::Single(0.5f));
    s.AddProperty("List", TVariant::Array({TVariant::Int32(1)}));
    EXPECT_EQ(Run("o = new ActiveXObject('Test.Recorder');"
                  "d = o.When; println(d.getFullYear() + '/' + (d.getMonth() + 1) + '/' + d.getDate() + ' ' +"
                  "  d.getHours() + ':' + d.getMinutes() + ':' + d.getSeconds());"
                  "a = typeof o.Big; b = typeof o.Money; c = typeof o.List; show(a, b, c, o.Nothing === null, o.Flag, o.Ratio);"
                  "show(o.Name == '\x93\xFA\x96\x7B', o.Method());"),
              "2024/2/29 13:45:30\r\nundefined undefined undefined true true 0.5\r\ntrue done\r\n");
    EXPECT_EQ(fixture.Error(), "");
}

// The arguments arrive reversed, so Args[0] is the Strings object and Args[2] is the Date. A Date
// goes out as an automation date whose time value is 0, and o.disp goes out as the server's own
// dispatch.
TEST_F(ActiveXTest, DatesAndDispatchesGoOutAsTheirOwnKinds)
{
    Run("o = new ActiveXObject('Test.Recorder'); o.Method(new Date(0), o.disp, new Strings);");
    // The two calls are the probe and the call itself.
    ASSERT_EQ(fixture.server->Calls().size(), 2u);
    const TRecordingServer::TCall& call = fixture.server->Calls()[1];
    ASSERT_EQ(call.Args.size(), 3u);
    EXPECT_EQ(call.Args[0].Type(), TVarType::Empty); // no automation form
    EXPECT_EQ(call.Args[1].DispatchObject(), fixture.server.Get());
    ASSERT_EQ(call.Args[2].Type(), TVarType::Date);
    EXPECT_DOUBLE_EQ(TimeValueFromAutomationDate(call.Args[2].RealValue()), 0);
}

// Reading Items yields a child object backed by the second server. Dotted names on it go to the
// child, but c['Count'] is sent to the parent as a call with the text and prints as an
// ActiveXObject.
TEST_F(ActiveXTest, CollectionsFromPropertiesAreSubscriptedThroughTheirParent)
{
    TJRef<TRecordingServer> items(new TRecordingServer);
    items->AddProperty("Count", TVariant::Int32(2));
    fixture.server->AddProperty("Items", TVariant::Dispatch(items.Get()));
    EXPECT_EQ(Run("o = new ActiveXObject('Test.Recorder'); c = o.Items; println(c.Count); x = o.Items[3];"
                  "println(c['Count']);"),
              "2\r\n[object ActiveXObject]\r\n") << fixture.Error();
    // A subscript of the collection is the parent's property called with the subscript text.
    EXPECT_EQ(ServerLog(), (Log{"Items PROPERTYGET()", "Items PROPERTYGET()", "Items METHOD|PROPERTYGET(BSTR \"3\")",
                                "Items METHOD|PROPERTYGET(BSTR \"Count\")"}));
    // Only the dotted read reached the child server.
    EXPECT_EQ(items->Log(), (Log{"Count PROPERTYGET()"}));
}

// Creation failures name the ProgID, and unknown members name the member. A failing invoke adds
// the flag and, when the server supplied one, its description. An ActiveXObject with no server,
// the constructor itself, and an Enumerator over nothing, a number or a non-collection all raise
// their own error kinds.
TEST_F(ActiveXTest, Errors)
{
    struct Case {
        const char* script;
        const char* report;
    };
    const Case cases[] = {
        {"o = new ActiveXObject('No.Such.Server');", "Exception: EActiveXError(1) => create error No.Such.Server"},
        {"o = new ActiveXObject('Test.Recorder'); o.Missing();", "Exception: EActiveXError(1) => Missing"},
        {"o = new ActiveXObject('Test.Recorder'); o.Missing = 1;", "Exception: EActiveXError(1) => Missing"},
        {"o = new ActiveXObject('Test.Recorder'); o.Fail(1);",
         "Exception: EActiveXError(1) => DISPATCH_PROPERTYGET error: Fail (Fail failed)"},
        {"o = new ActiveXObject('Test.Recorder'); o.Two(1);",
         "Exception: EActiveXError(1) => DISPATCH_PROPERTYGET error: Two"},
        {"o = new ActiveXObject('Test.Recorder'); o.Fail(1) = 2;",
         "Exception: EActiveXError(1) => DISPATCH_PROPERTYPUT error: Fail (Fail failed)"},
        {"o = new ActiveXObject(); o.Value;", "Exception: EActiveXError(1) => Value"},
        {"o = new ActiveXObject(); o[1];", "Exception: EActiveXError(1) => 1"},
        {"x = ActiveXObject.Value;", "Exception: EActiveXError(1) => Value"},
        {"e = new Enumerator;", "Exception: EEnumeratorError(1) => Enumerator.Create Error"},
        {"e = new Enumerator(5);", "Exception: EEnumeratorError(1) => Enumerator.Create Error"},
        {"e = new Enumerator(new ActiveXObject('Test.Recorder'));",
         "Exception: EEnumeratorError(1) => Enumerator.Create Error"},
    };
    // The server is not replaced between cases, since none of them depends on earlier calls.
    for (const Case& c : cases) {
        Run(c.script);
        EXPECT_EQ(fixture.Error(), c.report) << c.script;
    }
    // With puts refused, the error names only the member.
    fixture.server->SetRefusePuts(true);
    Run("o = new ActiveXObject('Test.Recorder'); o.Value = 1;");
    EXPECT_EQ(fixture.Error(), "Exception: EActiveXError(1) => Value");
    // Automation errors can be caught by the script. Run clears out first, so only 'caught' is
    // printed.
    Run("o = new ActiveXObject('Test.Recorder'); try { o.Fail(); } catch (e) { println('caught'); }");
    EXPECT_EQ(fixture.out, "caught\r\n");
}

// Any string subscript reaches the Default member. An ActiveXObject built from o.disp, or given
// one later through its disp property, talks to the same server, and typeof reports a dispatch as
// 'dispatch'.
TEST_F(ActiveXTest, DefaultMemberAndDisp)
{
    EXPECT_EQ(Run("o = new ActiveXObject('Test.Recorder'); println(o['anything']);"
                  "p = new ActiveXObject(o.disp); show(p.Value, typeof o.disp);"
                  "q = new ActiveXObject(); q.disp = o.disp; println(q.Item);"),
              "by default\r\n7 dispatch\r\nitem\r\n");
    EXPECT_EQ(fixture.Error(), "");
}

// Only properties are listed, in the order SetUp added them; methods are left out.
TEST_F(ActiveXTest, PropertyNamesComeFromTheTypeInformation)
{
    EXPECT_EQ(Run("o = new ActiveXObject('Test.Recorder'); println(o.getProperties());"),
              "Value,Item,Name,Default\r\n");
}

// The loop prints the three items, null included. After moveFirst, an empty subscript reads the
// current item. moveNext returns the enumerator, so e2's chained item() is the second element. An
// empty collection starts at its end, and item() there is undefined.
TEST_F(ActiveXTest, Enumerator)
{
    fixture.server->SetItems({TVariant::Int32(1), TVariant::String("b"), TVariant::Null()});
    EXPECT_EQ(Run("o = new ActiveXObject('Test.Recorder');"
                  "for (e = new Enumerator(o); !e.atEnd(); e.moveNext()) print(e.item(), ' ');"
                  "println(e.atEnd()); e.moveFirst(); println(e['']);"
                  "e2 = new Enumerator(o.disp); println(e2.moveNext().item());"),
              "1 b null true\r\n1\r\nb\r\n");
    EXPECT_EQ(fixture.Error(), "");
    fixture.server->SetItems({});
    EXPECT_EQ(Run("e = new Enumerator(new ActiveXObject('Test.Recorder')); println(e.atEnd()); println(typeof e.item());"),
              "true\r\nundefined\r\n") << fixture.Error();
}

// With prefix 'ev_', the Done event calls ev_Done with its arguments and this bound to the object.
// Other has no handler and is ignored without an error.
TEST_F(ActiveXTest, EventsReachPrefixedFunctions)
{
    TRecordingServer& s = *fixture.server;
    s.AddEvent("Done");
    s.AddEvent("Other");
    s.AddMethod("Poke");
    s.SetOnCall([&s](const TRecordingServer::TCall& call) {
        // The probe is a plain PROPERTYGET, so events fire only on the real call.
        if (call.Name == "Poke" && call.Flags != kDispatchPropertyGet) {
            s.RaiseEvent("Done", {TVariant::Int32(7), TVariant::String("x")});
            s.RaiseEvent("Other", {});
        }
    });
    EXPECT_EQ(Run("function ev_Done(a, b) { println('Done ' + a + ' ' + b + ' ' + (this === o)); }"
                  "o = new ActiveXObject('Test.Recorder', 'ev_'); o.Poke(); println('after');"),
              "Done 7 x true\r\nafter\r\n");
    EXPECT_EQ(fixture.Error(), "");
    // Clearing the engine must release the object's advise connection, which leaves the count at
    // zero.
    fixture.qvs.Clear(); // the engine destroys the object, which disconnects it
    EXPECT_EQ(s.AdviseCount(), 0);
}

// A throwing handler is reported through the error callback, but the run carries on and prints
// 'after'.
TEST_F(ActiveXTest, AnEventHandlerErrorIsReportedAndTheCallGoesOn)
{
    TRecordingServer& s = *fixture.server;
    s.AddEvent("Done");
    s.AddMethod("Poke");
    s.SetOnCall([&s](const TRecordingServer::TCall& call) {
        if (call.Name == "Poke" && call.Flags != kDispatchPropertyGet)
            s.RaiseEvent("Done", {});
    });
    EXPECT_EQ(Run("function ev_Done() { throw 'bad'; }"
                  "o = new ActiveXObject('Test.Recorder', 'ev_'); o.Poke(); println('after');"),
              "after\r\n");
    EXPECT_FALSE(fixture.errors.empty());
}

// Asking for events from a server without connection points raises a platform error. It escapes
// the script's try, reaches the host, and nothing is printed.
TEST_F(ActiveXTest, EventsWithoutAConnectionPointEndTheRun)
{
    // A server that is not a connection-point container.
    class TPlain final : public TAutoObject<IAutoDispatch>
    {
    public:
        // Every name is unknown and every invoke fails, so only the event request matters here.
        THResult GetIDsOfNames(std::string_view, int32_t&) override { return HR::kUnknownName; }
        THResult Invoke(int32_t, uint16_t, TDispParams&, TVariant*, TExcepInfo*) override
        {
            return HR::kMemberNotFound;
        }
    };
    fixture.registry.Register("Test.Plain", [](TJRef<IAutoDispatch>& object) {
        object = new TPlain;
        return HR::kOk;
    });
    // A platform error: scripts cannot catch it, and it reaches the host.
    EXPECT_THROW(Run("try { o = new ActiveXObject('Test.Plain', 'ev_'); } catch (e) { println('caught'); }"),
                 EPlatformError);
    EXPECT_EQ(fixture.out, "");
}

} // namespace

namespace {

// for-in over a collection yields its items, and break, continue and return behave as in other
// loops: break stops before 3, continue skips 1, and f returns the first item.
TEST_F(ActiveXTest, ForInWalksCollections)
{
    fixture.server->SetItems({TVariant::Int32(1), TVariant::String("b"), TVariant::Int32(3)});
    EXPECT_EQ(Run("o = new ActiveXObject('Test.Recorder');"
                  "for (x in o) { if (x == 3) break; print(x, ';'); } println('');"
                  "for (x in o.disp) { if (x == 1) continue; print(x, ';'); } println('');"
                  "function f() { for (x in o) return x; } println(f());"),
              "1;b;\r\nb;3;\r\n1\r\n");
    EXPECT_EQ(fixture.Error(), "");
    // Without the enumeration member the loop lists the property names.
    fixture.NewServer();
    fixture.server->AddProperty("A", TVariant::Int32(1));
    EXPECT_EQ(Run("o = new ActiveXObject('Test.Recorder'); for (x in o) println(x); for (x in o.disp) println(x);"),
              "A\r\nA\r\n");
    // An empty item list is still a collection: the loop runs zero times instead of listing A.
    fixture.server->SetItems({});
    EXPECT_EQ(Run("o = new ActiveXObject('Test.Recorder'); for (x in o) println(x); println('none');"), "none\r\n");
}

} // namespace
