#!/usr/bin/env python3
"""Writes the wave trees of the five levels, assets/Entities/Spawners/LevelNN.prefab.json.

Every level follows one shape over its own length T (4, 5, 6, 7, 8 minutes):

  0      - T/4   the opening stream of the level's base enemies
  T/4    - T/2   a denser base stream plus a second kind
  T/2            "huge wave" alarm: a ring of enemies closing in, then elites
  T/2    - 7T/8  the mixed stream of the level's whole roster, elites now and then
  0.7 T          "boss" alarm (levels 1-4): the boss, the camera pulls back and the
                 boss music starts; the view returns once the boss is down
  7T/8           "final wave" alarm: bursts of the roster and two elites
  T              levels 1-4 are won; level 5 instead sends its boss after the
                 final wave, clears the arena of the rest and is won when the
                 boss dies

Rates grow by a quarter per level and the roster gets tougher in order; the
levels' own attribute bonuses (LevelTemplate) add health and damage on top.
Run:  python3 tools/waves/make_waves.py
"""
import json
import os
import sys

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'assets', 'Entities', 'Spawners')
E = 'Entities/Enemies/'

LEVELS = [
    # base kinds, second kind, mixed roster, elites, boss
    dict(base=['Walker'], second=['Marcher'], mixed=['Walker', 'Walker', 'Marcher', 'Sprinter'],
         elites=['EliteWalker'], boss='BossMeadow'),
    dict(base=['Walker', 'Marcher'], second=['Sprinter'], mixed=['Marcher', 'Sprinter', 'Spitter', 'Walker'],
         elites=['EliteWalker'], boss='BossDunes'),
    dict(base=['Marcher', 'Sprinter'], second=['Spitter'], mixed=['Sprinter', 'Spitter', 'Bomber', 'Brute', 'Marcher'],
         elites=['EliteSpitter'], boss='BossFrozenPass'),
    dict(base=['Sprinter', 'Walker', 'Bomber'], second=['Bomber', 'Brute'],
         mixed=['Bomber', 'Brute', 'Spitter', 'Sprinter', 'Marcher'], elites=['EliteWalker', 'EliteSpitter'],
         boss='BossEmberWastes'),
    dict(base=['Marcher', 'Sprinter', 'Bomber'], second=['Brute', 'Spitter'],
         mixed=['Brute', 'Spitter', 'Bomber', 'Sprinter', 'Marcher'], elites=['EliteSpitter', 'EliteWalker'],
         boss='BossShadowCitadel'),
]

NORMAL_VIEW = {"targetOffset": [0, 0, 0], "distance": 14, "angle": -90, "rise": 16}
BOSS_VIEW = {"targetOffset": [0, 0, 0], "distance": 17, "angle": -90, "rise": 20}
ALARM_SOUND = '3017'
BOSS_MUSIC = '1003'


def paths(names):
    return [E + n for n in names]


def stream(name, kinds, rate, seconds, cap=60, radius=14.0, children=None, **extra):
    """Enemies at `rate` per second for `seconds`, from random directions."""
    per = 1 if rate <= 1.5 else 2
    s = {"type": "Spawner", "finishMode": "lifeTime", "lifeTime": round(seconds, 2),
         "interval": round(per / rate, 3), "spawnCountPerTime": per, "maxObjectCount": cap,
         "spawnType": "random", "sectionNumber": 16, "angleRange": [0, 360], "radius": radius,
         "spawnResources": paths(kinds)}
    s.update(extra)
    return {"name": name, "components": [s], "children": children or []}


def node(name, children=None, **fields):
    s = {"type": "Spawner"}
    s.update(fields)
    return {"name": name, "components": [s], "children": children or []}


def alarm(key, music=False):
    a = {"enableAlarm": True, "alarmIcon": "icon_skull", "alarmTextKey": key, "alarmSoundKey": ALARM_SOUND,
         "alarmColor": [0.78, 0.1, 0.12, 0.92]}
    if music:
        a["alarmBgSoundKey"] = BOSS_MUSIC
    return a


def burst(name, kinds, count, times, interval, radius, **extra):
    """`times` steps of `count` enemies spread evenly round the hero."""
    return node(name, finishMode="spawnTimes", spawnTimes=times, interval=interval, spawnCountPerTime=count,
                maxObjectCount=400, spawnType="loop", sectionNumber=count, angleRange=[0, 360], radius=radius,
                spawnResources=paths(kinds), **extra)


def boss_node(level, name, final):
    boss = node(name, finishMode="spawnTimes", spawnTimes=1, interval=1.5, spawnCountPerTime=1, maxObjectCount=4,
                spawnType="loop", sectionNumber=1, angleRange=[90, 90], radius=12, needAllDestroyed=True,
                spawnResources=[E + level['boss']], adjustCameraView=True, cameraViewSetting=BOSS_VIEW,
                triggerCompleteGame=final, **alarm("@3011", music=True))
    boss["children"].append(node("bossDown", enableSpawn=False, adjustCameraView=True, cameraViewSetting=NORMAL_VIEW))
    return boss


def level_tree(index, level):
    n = index + 1
    T = 240.0 + 60.0 * index
    d = 1.0 + 0.25 * index
    final_steps = 10 + 2 * index
    final_count = 6
    final_time = final_steps * 1.0
    ring = 36 + 8 * index

    final_children = [burst("finalElites", level['elites'], 1, 2, 3.0, 13, delay=2.0)]
    if n < 5:
        final_children.append(node("victory", enableSpawn=False, delay=round(T / 8.0 - final_time, 2),
                                   triggerCompleteGame=True))
    else:
        boss = boss_node(level, "boss", final=True)
        boss["components"][0]["destroyNodes"] = ["opening/second/mixed/mixedElites", "opening/second/mixed/mixedTwo"]
        final_children.append(node("bossDelay", enableSpawn=False, delay=6.0, children=[boss]))
    final = burst("finalWave", level['mixed'], final_count, final_steps, 1.0, 13,
                  children=final_children, **alarm("@3012"))
    # While the final wave is over the stream still trickles on until the end.
    mixed_two = stream("mixedTwo", level['second'], 0.25 * d, 3 * T / 8.0 + T / 8.0, cap=30)
    mixed_elites = node("mixedElites", finishMode="lifeTime", lifeTime=round(3 * T / 8.0, 2),
                        interval=round(45.0 / d, 2), spawnCountPerTime=1, maxObjectCount=3, spawnType="random",
                        sectionNumber=8, angleRange=[0, 360], radius=14, spawnResources=paths(level['elites']))
    mixed = stream("mixed", level['mixed'], 1.2 * d, 3 * T / 8.0, cap=90, children=[final, mixed_two, mixed_elites])
    huge = burst("hugeWave", level['base'], ring, 1, 0.5, 11, **alarm("@3010"))
    huge_elites = burst("hugeElites", level['elites'], 1, 1 + index // 2, 2.0, 12, delay=1.0)
    second = stream("second", level['base'], 0.9 * d, T / 4.0, cap=70, children=[huge, huge_elites, mixed])
    second_kind = stream("secondKind", level['second'], 0.2 * d, T / 4.0, cap=20)
    opening_children = [second, second_kind]
    if n < 5:
        opening_children.append(node("bossTimer", enableSpawn=False, delay=round(0.7 * T - T / 4.0, 2),
                                     children=[boss_node(level, "boss", final=False)]))
    opening = stream("opening", level['base'], 0.6 * d, T / 4.0, cap=50, children=opening_children)
    return {"name": "Level%02d" % n, "components": [{"type": "Spawner", "enableSpawn": False}],
            "children": [opening]}


def main():
    os.makedirs(ROOT, exist_ok=True)
    for i, level in enumerate(LEVELS):
        path = os.path.join(ROOT, "Level%02d.prefab.json" % (i + 1))
        with open(path, "w", encoding="utf-8") as f:
            json.dump(level_tree(i, level), f, indent=1)
            f.write("\n")
        print("wrote", os.path.relpath(path))
    return 0


if __name__ == "__main__":
    sys.exit(main())
