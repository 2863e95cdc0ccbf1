// Call-and-response played through the runners: which set and which items play for a call, the
// match test, the parameters each time-bar type receives, and the choice among several bars.
#include <functional>
#include <map>

#include "Common/ai/AICallAndResponse.h"
#include "Common/math/Random.h"
#include "Common/object/VarObject.h"
#include "Common/resource/ResourceSystem.h"
#include "tests/Common/ai/AITestSupport.h"

using namespace aitest;

namespace
{
// What a started bar was given: "<bar> t<type> [params]" with the actors by name.
std::vector<std::string>& Started()
{
    static std::vector<std::string> started;
    return started;
}

// Fixture for the call-and-response runner: four actors placed 100 units apart along x, with actor
// i at x = 100·i. The real time-bar starter is replaced by Record, so each call leaves its started
// bars as text in Started() and nothing actually runs.
class Responses : public AIWorld
{
public:
    // The resource directory is initialised and tree 8015 is created before any Add, because Add
    // makes its bar resources in that tree. The starter is swapped for Record, and s_pThis is set
    // so the static Record can reach the fixture.
    void SetUp() override
    {
        AIWorld::SetUp();
        G_ResourceDirectory.Init();
        G_ResourceDirectory.NewResourceTree(8015, "ScriptSource", 0);
        m_pfnPrevious = CallAndResponse::InstallTimeBarStarter(&Record);
        s_pThis = this;
        Started().clear();
        for (int i = 0; i < 4; ++i)
            Place(i, Vector3(100.0f * f32(i), 0.0f, 0.0f));
    }
    // Undoes SetUp in reverse order. The previous starter comes back first, then the skeleton's
    // sets are freed while the world still exists, and the resource directory is terminated last.
    void TearDown() override
    {
        CallAndResponse::InstallTimeBarStarter(m_pfnPrevious);
        s_pThis = nullptr;
        Skeletons[0].m_aCallAndResponseSet.Free();
        AIWorld::TearDown();
        G_ResourceDirectory.Terminate();
    }

    // The skeleton's sets: n empty ones.
    void Sets(int n)
    {
        // Freeing first lets a test, or each row of a table, call Sets again. The test stops if n
        // sets cannot be allocated.
        Skeletons[0].m_aCallAndResponseSet.Free();
        ASSERT_TRUE(Skeletons[0].m_aCallAndResponseSet.Allocate(n));
    }
    // An item of set s with bars named, band and the handles it is meant for.
    CallAndResponseItem& Add(int s, int type, std::initializer_list<const char*> bars, u8 timeBarType = 0,
                             f32 fMin = 0.0f, f32 fMax = 0.0f, int other = -1)
    {
        // The new item goes into set s of skeleton 0, after the items already there. So the last
        // Add into a set makes that set's last item.
        auto* pItem = new CallAndResponseItem;
        pItem->m_iType = type;
        pItem->m_iTimeBarType = timeBarType;
        pItem->m_Params.m_fMinDistance = fMin;
        pItem->m_Params.m_fMaxDistance = fMax;
        // With the default other of -1 the item's other-actor handle stays null, as it is for an
        // item loaded from a project.
        if (other >= 0)
            pItem->m_Params.m_OtherActor.m_hBT = m_ahActor[other];
        for (const char* bar : bars)
        {
            // Each bar name becomes a dynamic resource in tree 8015, so Record can print it back
            // through m_pszName.
            auto* pBar = new VarResource;
            pBar->m_hResource = G_ResourceDirectory.NewDynamic(8015, bar);
            *pItem->m_aTimeBars.Append() = pBar;
        }
        *Skeletons[0].m_aCallAndResponseSet[s].m_aItems.Append() = pItem;
        return *pItem;
    }
    // Rewraps actor i's stored handle as the Handle<Actor> the runners take.
    Handle<Actor> Actor_(int i) { return Handle<Actor>(m_ahActor[i].Ptr()); }

    // Maps a pointer back to one of the four actors' names. It gives "-" for null and "?" for any
    // other object.
    std::string NameOf(const BaseTarget* p) const
    {
        for (int i = 0; i < 4; ++i)
            if (p && p == m_ahActor[i].Ptr())
                return kNames[i];
        return p ? "?" : "-";
    }

private:
    // Formats each started bar as "<bar> t<type> [...]". A GUID parameter prints its actor's name,
    // a vector prints its integer x and y in parentheses, and any other kind adds nothing.
    // Elements after the first get a leading space; for example, type 2 with GUID A then point
    // (30,40) gives "bar t2 [A (30,40)]".
    static void Record(Handle<ControlledObject> scene, const ResourceHandle& bar, u8 type, VarArray& params)
    {
        std::string text = std::string(bar.IsValid() ? bar->m_pszName : "none") + " t" + std::to_string(type) + " [";
        for (int i = 0; i < params.Count(); ++i)
        {
            const Var* v = params.Element(i);
            if (const auto* g = dynamic_cast<const VarGUID*>(v))
                text += (i ? " " : "") + s_pThis->NameOf(g->m_hBT.Ptr());
            else if (const auto* p = dynamic_cast<const VarVector3*>(v))
                text += (i ? " (" : "(") + std::to_string(int(p->m_vValue.x)) + "," + std::to_string(int(p->m_vValue.y)) + ")";
        }
        // Every bar must also be started on the fixture's scene.
        EXPECT_EQ(scene.Ptr(), static_cast<ControlledObject*>(&s_pThis->TheScene())) << "bars run on the actor's scene";
        Started().push_back(text + "]");
    }

    // Static because the starter is a plain function pointer with no context argument.
    static inline Responses* s_pThis = nullptr;
    // Whatever starter was installed before SetUp, restored in TearDown.
    CallAndResponse::TimeBarStarter m_pfnPrevious = nullptr;
};
}

// Every item of the called type is tried in order: an item matches when its handles equal the
// call's and the distance lies strictly inside its band; the set's last item plays whatever the
// call. Items loaded from a project have null handles, so a two-actor call reaches them only last.
TEST_F(Responses, EveryMatchingItemOfTheTypePlaysAndTheLastOneAlways)
{
    // Each row builds its items, makes exactly one call, and lists the bars that call started, in
    // order.
    const struct
    {
        const char* what;
        std::function<void(Responses&)> items;
        std::function<void(Responses&)> call;
        std::vector<std::string> started;
    } rows[] = {
        {"the only item plays whatever the call",
         [](Responses& t) { t.Add(0, COME_ORDER, {"come"}, 0, 5.0f, 6.0f, B); },
         [](Responses& t) { RunTwoActorCommandResponse(t.Actor_(C), t.Actor_(A), COME_ORDER); },
         {"come t0 []"}},
        {"two matching items, neither last, both play",
         [](Responses& t) {
             // The USE_ORDER item added after these two is the set's last, so both COME items play
             // only because they match the (0, 2000) band.
             t.Add(0, COME_ORDER, {"one"}, 0, 0.0f, 2000.0f);
             t.Add(0, COME_ORDER, {"two"}, 0, 0.0f, 2000.0f);
             t.Add(0, USE_ORDER, {"use"});
         },
         [](Responses& t) { RunActorCommandResponse(t.Actor_(C), COME_ORDER); },
         {"one t0 []", "two t0 []"}},
        {"one actor: distance 1000, the band (0, 1000) misses and (0, 2000) matches",
         [](Responses& t) {
             // The one-actor call's distance is 1000, and the band is strict, so (0, 1000)
             // excludes it.
             t.Add(0, COME_ORDER, {"narrow"}, 0, 0.0f, 1000.0f);
             t.Add(0, COME_ORDER, {"wide"}, 0, 0.0f, 2000.0f);
             t.Add(0, USE_ORDER, {"use"});
         },
         [](Responses& t) { RunActorCommandResponse(t.Actor_(C), COME_ORDER); },
         {"wide t0 []"}},
        {"two actors: a null other actor misses the call's, the set's last plays",
         [](Responses& t) {
             // Both items leave other at -1, a null handle. The first misses the call's other
             // actor, and only "last" plays, as the set's last item.
             t.Add(0, GOTO_OBJECT_ORDER, {"stored"}, 0, 0.0f, 2000.0f);
             t.Add(0, GOTO_OBJECT_ORDER, {"last"}, 0, 0.0f, 2000.0f);
         },
         [](Responses& t) { RunTwoActorCommandResponse(t.Actor_(C), t.Actor_(A), GOTO_OBJECT_ORDER); },
         {"last t0 []"}},
        {"two actors: the other actor's handle and the distance (100) in the band",
         [](Responses& t) {
             // The distance 100 lies strictly inside (99, 101). The next item fails because 100 is
             // not below 100, and the B item fails on its handle.
             t.Add(0, GOTO_OBJECT_ORDER, {"for A"}, 0, 99.0f, 101.0f, A);
             t.Add(0, GOTO_OBJECT_ORDER, {"for A, too far"}, 0, 0.0f, 100.0f, A);
             t.Add(0, GOTO_OBJECT_ORDER, {"for B"}, 0, 0.0f, 2000.0f, B);
             t.Add(0, USE_ORDER, {"use"});
         },
         [](Responses& t) { RunTwoActorCommandResponse(t.Actor_(C), t.Actor_(A), GOTO_OBJECT_ORDER); },
         {"for A t0 []"}},
        {"an item without time bars plays nothing",
         [](Responses& t) { t.Add(0, COME_ORDER, {}); },
         [](Responses& t) { RunActorCommandResponse(t.Actor_(C), COME_ORDER); },
         {}},
        {"the set is the actor's AI set index",
         [](Responses& t) {
             // The call-and-response group index is set to 0, yet set 1 plays, so the set is
             // chosen by m_iAIStateInfoGroupIndx.
             t.Sets(2);
             t.Add(0, COME_ORDER, {"set 0"});
             t.Add(1, COME_ORDER, {"set 1"});
             t.m_ahActor[C]->m_iAIStateInfoGroupIndx = 1;
             t.m_ahActor[C]->m_iCallAndResponseGroupIndx = 0;
         },
         [](Responses& t) { RunActorCommandResponse(t.Actor_(C), COME_ORDER); },
         {"set 1 t0 []"}},
        {"an AI set index beyond the sets plays nothing",
         [](Responses& t) {
             t.Sets(2);
             t.Add(0, COME_ORDER, {"set 0"});
             // Index 3 with only two sets plays nothing, and the call does not fail.
             t.m_ahActor[C]->m_iAIStateInfoGroupIndx = 3;
         },
         [](Responses& t) { RunActorCommandResponse(t.Actor_(C), COME_ORDER); },
         {}},
    };
    // Each row starts from one empty set and AI set index 0, so changes made by an earlier row do
    // not carry over. Started() is cleared after the items are built so only the call's bars are
    // compared.
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.what);
        Sets(1);
        m_ahActor[C]->m_iAIStateInfoGroupIndx = 0;
        row.items(*this);
        Started().clear();
        row.call(*this);
        EXPECT_EQ(Started(), row.started);
    }
}

// Each time-bar type gives its bar the parameters it names, from the runner's inputs.
TEST_F(Responses, EachTimeBarTypeGetsItsParameters)
{
    // (30, 40) prints as "(30,40)" because Record truncates to integers.
    const Vector3 at(30.0f, 40.0f, 0.0f);
    // Type 1 gets the other actor and the object. Type 2 gets the other actor, or "-" without one,
    // and the position. Type 3 gets the object, 4 the other actor and 5 the position; types 0 and
    // 6 get nothing.
    const struct
    {
        u8 type;
        std::function<void(Responses&)> call;
        const char* started;
    } rows[] = {
        {1, [](Responses& t) { RunTwoActorAndObjectCommandResponse(t.Actor_(C), t.Actor_(A), Handle<Entity>(t.m_ahActor[O].Ptr()), USE_ORDER); },
         "bar t1 [A O]"},
        {2, [&at](Responses& t) { RunTwoActorAndPositionCommandResponse(t.Actor_(C), t.Actor_(A), at, USE_ORDER); },
         "bar t2 [A (30,40)]"},
        {2, [&at](Responses& t) { RunOneActorOnePositionCommandResponse(t.Actor_(C), at, USE_ORDER); },
         "bar t2 [- (30,40)]"},
        {3, [](Responses& t) { RunOneActorOneObjectCommandResponse(t.Actor_(C), Handle<Entity>(t.m_ahActor[O].Ptr()), USE_ORDER); },
         "bar t3 [O]"},
        {4, [](Responses& t) { RunTwoActorCommandResponse(t.Actor_(C), t.Actor_(B), USE_ORDER); }, "bar t4 [B]"},
        {5, [&at](Responses& t) { RunOneActorOnePositionCommandResponse(t.Actor_(C), at, USE_ORDER); }, "bar t5 [(30,40)]"},
        {0, [](Responses& t) { RunTwoActorCommandResponse(t.Actor_(C), t.Actor_(B), USE_ORDER); }, "bar t0 []"},
        {6, [](Responses& t) { RunTwoActorCommandResponse(t.Actor_(C), t.Actor_(B), USE_ORDER); }, "bar t6 []"},
    };
    // Each row has one USE_ORDER item of the row's type. As the set's last item it plays whatever
    // the call, so only the parameters are under test.
    for (const auto& row : rows)
    {
        Sets(1);
        Add(0, USE_ORDER, {"bar"}, row.type);
        Started().clear();
        row.call(*this);
        EXPECT_EQ(Started(), std::vector<std::string>{row.started}) << int(row.type);
    }
}

// Among several bars each is as likely (the top of a 64-bit product of the draw); a single bar
// draws nothing.
TEST_F(Responses, ABarIsDrawnOnlyWhenThereIsAChoice)
{
    Sets(1);
    Add(0, COME_ORDER, {"a", "b", "c"});
    // This is the generator the runner draws from. Copying it before a call predicts the value the
    // call will draw.
    RandomNumberGenerator& rng = L_CallResponseRNG();
    std::map<std::string, int> seen;
    for (int i = 0; i < 300; ++i)
    {
        RandomNumberGenerator next = rng;
        // Drawn from the copy, so the runner's own generator is left where it was.
        const u32 u = next.GenerateUInt32();
        const char* expected[] = {"a t0 []", "b t0 []", "c t0 []"};
        Started().clear();
        RunActorCommandResponse(Actor_(C), COME_ORDER);
        ASSERT_EQ(Started().size(), 1u);
        // (u·3) >> 32 maps a 32-bit draw evenly onto 0..2. For example, u = 0x80000000 gives
        // (3·2^31) >> 32 = 1, so "b".
        EXPECT_EQ(Started()[0], expected[(u64(u) * 3) >> 32]);
        ++seen[Started()[0]];
    }
    // With about 100 expected for each bar, all three must appear and each more than 60 times in
    // 300 calls.
    EXPECT_EQ(seen.size(), 3u);
    for (const auto& [bar, n] : seen)
        EXPECT_GT(n, 60) << bar;

    Sets(1);
    Add(0, COME_ORDER, {"only"});
    // Copied before the call. If the call draws nothing, both generators then give the same next
    // value.
    RandomNumberGenerator copy = rng;
    RunActorCommandResponse(Actor_(C), COME_ORDER);
    EXPECT_EQ(rng.GenerateUInt32(), copy.GenerateUInt32()) << "no draw for one bar";
}

// A type of 26 or more is reported and plays nothing, even from an unconditional last item.
TEST_F(Responses, ATypeBeyondTheTableIsReported)
{
    Sets(1);
    // The out-of-range item is the set's only and therefore last item, yet it must play nothing.
    Add(0, NumCallAndResponses, {"beyond"});
    DialogRecorder dialogs;
    RunActorCommandResponse(Actor_(C), NumCallAndResponses);
    // The report is caught by DialogRecorder through the text of the failed condition.
    EXPECT_TRUE(dialogs.Saw("iType < NumCallAndResponses"));
    EXPECT_TRUE(Started().empty());
    EXPECT_STREQ(g_aszCallAndResponseNames[STARE_AT_RESPONSE], "Stare At Response");
}
