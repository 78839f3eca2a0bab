#include "engine/audio/Sound.h"
#include "engine/audio/SoundSystem.h"
#include "game/actors/Explosion.h"
#include "tests/engine/audio/AudioFixtures.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>
#include <vector>

using namespace audiotest;

namespace
{
// Plays `blasts` explosions made in one tick to the end, as the game steps them, and returns the
// mix the wave output recorded.
std::vector<float> RecordVolley(const WaveBackend& backend, int blasts,
                                std::vector<Explosion*>* seen = nullptr)
{
    Vantor::CreateSoundSystem();
    std::vector<Explosion*> volley;
    for (int i = 0; i < blasts; ++i)
        volley.push_back(new Explosion(1));
    if (seen)
        *seen = volley;
    for (int tick = 0; tick < 200 && !volley.empty(); ++tick)
    {
        for (size_t i = 0; i < volley.size();)
        {
            if (volley[i]->Update())
                ++i;
            else
            {
                delete volley[i];
                volley.erase(volley.begin() + long(i));
            }
        }
        Vantor::GetSoundSystem()->Update();
        std::this_thread::sleep_for(std::chrono::milliseconds(33));
    }
    for (Explosion* e : volley)
        delete e;
    Vantor::DestroySoundSystem();
    return WavSamples(ReadFile(backend.output));
}

double Energy(const std::vector<float>& mix)
{
    double sum = 0;
    for (float v : mix)
        sum += double(v) * v;
    return sum;
}
} // namespace

// Three bombs going off in one tick sound like three: different samples at slightly different
// pitches, started a tick apart, so they neither add up in phase nor stack their first instants
// into one peak; the sum stays below full scale and is clearly louder than one blast.
TEST(ExplosionSound, AVolleyIsThreeBlastsNotOneTwiceAsLoud)
{
    WaveBackend backend;
    mkdir("data", 0755);
    const int rate = 22050;
    for (int i = 0; i < 3; ++i)
        WriteFile("data/explode0" + std::to_string(i + 1) + ".wav",
                  WavImage(Blast(rate / 2, 100u + unsigned(i)), 1, rate));

    std::srand(1);
    std::vector<float> single = RecordVolley(backend, 1);
    std::vector<Explosion*> made;
    // Checked while the volley is alive: what each blast chose, and that only the first started.
    Vantor::CreateSoundSystem();
    for (int i = 0; i < 3; ++i)
        made.push_back(new Explosion(1));
    EXPECT_NE(made[0]->SoundHandle()->buffer, made[1]->SoundHandle()->buffer);
    EXPECT_NE(made[1]->SoundHandle()->buffer, made[2]->SoundHandle()->buffer);
    EXPECT_NE(made[0]->SoundHandle()->buffer, made[2]->SoundHandle()->buffer);
    for (Explosion* e : made)
    {
        EXPECT_GE(e->SoundHandle()->pitch, 0.96f);
        EXPECT_LE(e->SoundHandle()->pitch, 1.04f);
    }
    EXPECT_TRUE(made[0]->SoundHandle()->IsPlaying());
    EXPECT_FALSE(made[1]->SoundHandle()->IsPlaying());
    EXPECT_FALSE(made[2]->SoundHandle()->IsPlaying());
    for (Explosion* e : made)
        e->Update();
    EXPECT_TRUE(made[1]->SoundHandle()->IsPlaying());
    EXPECT_FALSE(made[2]->SoundHandle()->IsPlaying());
    for (Explosion* e : made)
        delete e;
    Vantor::DestroySoundSystem();

    std::vector<float> volley = RecordVolley(backend, 3);
    ASSERT_GT(single.size(), 1000u);
    ASSERT_GT(volley.size(), 1000u);
    float peak = 0;
    for (float v : volley)
        peak = std::max(peak, std::fabs(v));
    EXPECT_LT(peak, 1.0f);
    double gainDb = 10 * std::log10(Energy(volley) / Energy(single));
    EXPECT_GT(gainDb, 4.0) << "a volley of three is " << gainDb << " dB over one blast";
}
