#!/usr/bin/env python3
"""Writes the battle's unit templates: heroes, hero-page previews, enemies,
pick-ups, the head stone, the death remains, obstacles and their animator
controllers, from the tables below.

    python3 tools/entities/make_entities.py

Every file is rewritten; edit the tables here, not the JSON.
"""
import json
import os

ROOT = os.path.join(os.path.dirname(__file__), '..', '..', 'assets')

LAYER_PLAYER, LAYER_ENEMY, LAYER_ITEM, LAYER_OBSTACLE, LAYER_OBSTACLE_NOHIT, LAYER_MAGNET = 8, 9, 11, 12, 13, 14


def write(rel, data):
    path = os.path.join(ROOT, rel)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, 'w', encoding='utf-8') as f:
        json.dump(data, f, indent=1, ensure_ascii=False)
        f.write('\n')


def sprite(name):
    return {'atlas': 'UI/game', 'name': name}


def body(name, size, sorting=10):
    return {'name': 'body', 'components': [{'type': 'SpriteRenderer', 'sprite': sprite(name), 'size': size,
                                             'facing': 'camera', 'sortingOrder': sorting}]}


def shadow(size):
    return {'name': 'shadow', 'components': [{'type': 'ShadowRenderer', 'size': size, 'color': [0, 0, 0, 0.35]}]}


# --- animator controllers -------------------------------------------------------

HERO_CONTROLLER = {
    'parameters': [
        {'name': 'SpeedScale', 'type': 'float', 'default': 1},
        {'name': 'Positive', 'type': 'float', 'default': 1},
        {'name': 'L2R', 'type': 'float', 'default': 0},
        {'name': 'Reloading', 'type': 'bool'},
    ],
    'layers': [
        {'name': 'Base', 'weight': 1, 'defaultState': 'idle', 'states': [
            {'name': 'idle', 'length': 1.2, 'loop': True},
            {'name': 'move', 'length': 0.6, 'loop': True, 'speedParameter': 'SpeedScale'},
            {'name': 'skill', 'length': 0.7},
            {'name': 'dead', 'length': 1},
        ]},
        {'name': 'Upper', 'weight': 0, 'defaultState': 'aim', 'states': [
            {'name': 'aim', 'length': 0.5, 'loop': True,
             'transitions': [{'to': 'reload', 'fade': 0.1,
                              'conditions': [{'parameter': 'Reloading', 'mode': 'if'}]}]},
            {'name': 'reload', 'length': 0.5, 'loop': True,
             'transitions': [{'to': 'aim', 'fade': 0.1,
                              'conditions': [{'parameter': 'Reloading', 'mode': 'ifNot'}]}]},
        ]},
    ],
}


def enemy_controller(attack_length, hit_time, sound, actions=()):
    states = [
        {'name': 'move', 'length': 0.8, 'loop': True,
         'transitions': [{'to': 'sprint', 'fade': 0.1,
                          'conditions': [{'parameter': 'Sprinting', 'mode': 'if'}]}]},
        {'name': 'sprint', 'length': 0.4, 'loop': True,
         'transitions': [{'to': 'move', 'fade': 0.1,
                          'conditions': [{'parameter': 'Sprinting', 'mode': 'ifNot'}]}]},
        {'name': 'attack', 'length': attack_length, 'exit': 'move', 'exitFade': 0.1,
         'events': [{'time': hit_time, 'function': 'OnTriggerPlaySoundEffect', 'string': sound},
                    {'time': hit_time, 'function': 'OnTriggerAttack'}]},
        {'name': 'dead', 'length': 1},
    ]
    for name, length, hit, action_sound in actions:
        states.append({'name': name, 'length': length, 'exit': 'move', 'exitFade': 0.1,
                       'events': [{'time': hit, 'function': 'OnTriggerPlaySoundEffect', 'string': action_sound},
                                  {'time': hit, 'function': 'OnTriggerAttack'}]})
    return {'parameters': [{'name': 'Sprinting', 'type': 'bool'}],
            'layers': [{'name': 'Base', 'weight': 1, 'defaultState': 'move', 'states': states}]}


# --- heroes ----------------------------------------------------------------------

HEROES = [
    # name, sprite, body size, collider radius, settings
    ('Ranger', 'unit_ranger', [1.6, 1.6], 0.45, {'minSkillDuration': 0.6}),
    ('Guardian', 'unit_guardian', [1.8, 1.8], 0.55, {'minSkillDuration': 0.6, 'speedScaleRange': [0.9, 1]}),
    ('Mystic', 'unit_mystic', [1.6, 1.6], 0.42, {'minSkillDuration': 0.6, 'autoFire': False}),
]


def hero(name, sprite_name, size, radius, settings):
    # The walking speed is the hero's speed stat times the joystick's range, so
    # the roamer's own speed stays 1.
    player = {'type': 'Player', 'capsuleCollider': '', 'mainRenderer': 'body', 'speed': 1,
              'angularSpeed': 720, 'bodyWeight': 100,
              'positiveFactor': [[0, 0.6], [0.5, 0.8], [1, 1]]}
    player.update(settings)
    return {
        'name': name, 'layer': LAYER_PLAYER,
        'components': [
            {'type': 'CapsuleCollider', 'radius': radius, 'height': 2, 'center': [0, 1, 0]},
            {'type': 'Rigidbody', 'isKinematic': True},
            {'type': 'Animator', 'controller': 'Entities/Animators/Hero'},
            player,
        ],
        'children': [
            shadow([size[0] * 0.7, size[0] * 0.35]),
            # Drawn after every effect (engine: Renderer::kAboveParticlesOrder), so
            # the hero stays in sight in a crowd.
            body(sprite_name, size, 100),
            {'name': 'firePoint', 'transform': {'position': [0, 0.9, 0.6]}},
            {'name': 'backPoint', 'transform': {'position': [0, 1.4, -0.4]}},
        ],
    }


def preview(name, sprite_name, size):
    # What the hero page shows on its stage (an interface node): the hero's
    # body over its shadow, with a controller whose "show" entrance settles
    # into "idle".
    return {
        'name': name + 'Preview',
        'rect': {'sizeDelta': [360, 360]},
        'components': [{'type': 'Animator', 'controller': 'Entities/Animators/HeroPreview'}],
        'children': [
            {'name': 'shadow', 'rect': {'anchoredPosition': [0, -150], 'sizeDelta': [220, 70]},
             'components': [{'type': 'Image', 'sprite': 'circle', 'color': [0, 0, 0, 0.3],
                             'raycastTarget': False}]},
            {'name': 'body', 'rect': {'sizeDelta': [340, 340]},
             'components': [{'type': 'Image', 'sprite': sprite_name, 'preserveAspect': True,
                             'raycastTarget': False}]},
        ],
    }


HERO_PREVIEW_CONTROLLER = {
    'layers': [{'name': 'Base', 'weight': 1, 'defaultState': 'idle', 'states': [
        {'name': 'show', 'length': 0.6, 'exit': 'idle', 'exitFade': 0.15},
        {'name': 'idle', 'length': 1.2, 'loop': True},
    ]}],
}


# --- enemies ---------------------------------------------------------------------

DROP_SMALL = ['Entities/Items/ExpSmall', 'Entities/Items/ExpSmall', 'Entities/Items/ExpSmall',
              'Entities/Items/ExpMedium', 'Entities/Items/Coin']
DROP_MEDIUM = ['Entities/Items/ExpMedium', 'Entities/Items/ExpMedium', 'Entities/Items/ExpLarge',
               'Entities/Items/Coin', 'Entities/Items/Health']
DROP_ELITE = ['Entities/Items/ExpLarge', 'Entities/Items/CoinPile', 'Entities/Items/Health', 'Entities/Items/Magnet']
DROP_BOSS = ['Entities/Items/Treasure']

ENEMIES = [
    # file, sprite, size, radius, controller, Enemy settings
    ('Walker', 'unit_walker', [1.3, 1.3], 0.45, 'Walker', {
        'attr_maxHp': 'enemy_hp', 'attr_atk': 'enemy_atk', 'maxHp': 30, 'atk': 8, 'speed': 2.2,
        'actionMode': 1, 'attackRadius': 1.3, 'attackViewRadius': 8,
        'attackEffect': 'missiles/hit_orange', 'attackSoundKey': '3012', 'dropExpItems': DROP_SMALL}),
    ('Marcher', 'unit_marcher', [1.3, 1.3], 0.45, 'Walker', {
        'attr_maxHp': 'enemy_hp', 'attr_atk': 'enemy_atk', 'maxHp': 26, 'atk': 8, 'speed': 2.6,
        'actionMode': 0, 'attackRadius': 1.3, 'attackViewRadius': 7,
        'attackEffect': 'missiles/hit_orange', 'attackSoundKey': '3012', 'dropExpItems': DROP_SMALL}),
    ('Sprinter', 'unit_sprinter', [1.2, 1.2], 0.4, 'Sprinter', {
        'attr_maxHp': 'enemy_hp', 'attr_atk': 'enemy_atk', 'maxHp': 22, 'atk': 10, 'speed': 2.4,
        'actionMode': 1, 'attackRadius': 5, 'attackViewRadius': 9, 'bodyWeight': 90,
        'enableAttackActions': True,
        'attackActions': [{'state': 'dash', 'watting': 1.2, 'sprintSpeed': 11, 'sprintDuration': 0.45,
                           'lookAtPlayer': False, 'skills': []}],
        'attackEffect': 'missiles/hit_orange', 'attackSoundKey': '3012', 'dropExpItems': DROP_SMALL}),
    ('Spitter', 'unit_spitter', [1.3, 1.3], 0.45, 'Spitter', {
        'attr_maxHp': 'enemy_hp', 'attr_atk': 'enemy_atk', 'maxHp': 24, 'atk': 6, 'speed': 1.8,
        'actionMode': 1, 'attackRadius': 7, 'attackViewRadius': 10,
        'enableAttackActions': True,
        'attackActions': [{'state': 'spit', 'watting': 1.5, 'lookAtPlayer': True,
                           'skills': [{'skillRes': 'Entities/Skills/Enemy/AcidSpit', 'mountPoint': 'mouth'}]}],
        'dropExpItems': DROP_MEDIUM}),
    ('Brute', 'unit_brute', [2.2, 2.2], 0.8, 'Brute', {
        'attr_maxHp': 'enemy_hp', 'attr_atk': 'enemy_atk', 'maxHp': 160, 'atk': 20, 'speed': 1.4,
        'actionMode': 1, 'attackRadius': 2, 'attackViewRadius': 9, 'bodyWeight': 150, 'bodyStability': 4,
        'attackEffect': 'area/slam', 'attackSoundKey': '3012', 'dropExpItems': DROP_MEDIUM}),
    ('Bomber', 'unit_bomber', [1.2, 1.2], 0.42, 'Walker', {
        'attr_maxHp': 'enemy_hp', 'attr_atk': 'enemy_atk', 'maxHp': 18, 'atk': 6, 'speed': 2.8,
        'actionMode': 1, 'attackRadius': 1.3, 'attackViewRadius': 8,
        'deathSkills': [{'skillRes': 'Entities/Skills/Enemy/DeathBurst'}], 'destroyImmediate': True,
        'attackEffect': 'missiles/hit_green', 'attackSoundKey': '3012', 'dropExpItems': DROP_SMALL}),
    ('EliteWalker', 'unit_elite_walker', [1.8, 1.8], 0.6, 'Walker', {
        'attr_maxHp': 'enemy_hp', 'attr_atk': 'enemy_atk', 'maxHp': 260, 'atk': 16, 'speed': 2.4,
        'actionMode': 1, 'attackRadius': 1.6, 'attackViewRadius': 10, 'bodyWeight': 140, 'enableLifebar': True,
        'attackEffect': 'missiles/hit_purple', 'attackSoundKey': '3012', 'dropExpItems': DROP_ELITE}),
    ('EliteSpitter', 'unit_elite_spitter', [1.8, 1.8], 0.6, 'Spitter', {
        'attr_maxHp': 'enemy_hp', 'attr_atk': 'enemy_atk', 'maxHp': 220, 'atk': 10, 'speed': 1.9,
        'actionMode': 1, 'attackRadius': 8, 'attackViewRadius': 11, 'bodyWeight': 140, 'enableLifebar': True,
        'enableAttackActions': True,
        'attackActions': [
            {'state': 'spit', 'watting': 1.0, 'skills': [{'skillRes': 'Entities/Skills/Enemy/AcidSpit',
                                                          'mountPoint': 'mouth'}]},
            {'state': 'spit', 'watting': 0.4, 'skills': [{'skillRes': 'Entities/Skills/Enemy/AcidSpit',
                                                          'mountPoint': 'mouth'}]}],
        'dropExpItems': DROP_ELITE}),
]

BOSSES = [
    # one per level: file, sprite, tint-free size, hp, atk, speed
    ('BossMeadow', 'unit_boss_meadow', 1200, 24, 1.6),
    ('BossDunes', 'unit_boss_dunes', 1800, 28, 1.7),
    ('BossFrozenPass', 'unit_boss_frozenpass', 2600, 32, 1.6),
    ('BossEmberWastes', 'unit_boss_emberwastes', 3600, 38, 1.8),
    ('BossShadowCitadel', 'unit_boss_shadowcitadel', 5000, 44, 1.8),
]


def enemy(name, sprite_name, size, radius, controller, settings):
    comp = {'type': 'Enemy', 'mainRenderer': 'body', 'angularSpeed': 360}
    comp.update(settings)
    children = [shadow([size[0] * 0.7, size[0] * 0.35]), body(sprite_name, size, 10)]
    if any(s.get('mountPoint') == 'mouth' for a in settings.get('attackActions', []) for s in a.get('skills', [])):
        children.append({'name': 'mouth', 'transform': {'position': [0, size[1] * 0.5, radius]}})
    return {
        'name': name, 'layer': LAYER_ENEMY,
        'components': [
            {'type': 'CapsuleCollider', 'radius': radius, 'height': size[1], 'center': [0, size[1] * 0.5, 0]},
            {'type': 'Rigidbody', 'isKinematic': True},
            {'type': 'Animator', 'controller': 'Entities/Animators/' + controller},
            comp,
        ],
        'children': children,
    }


def boss(name, sprite_name, hp, atk, speed):
    return enemy(name, sprite_name, [3.2, 3.2], 1.2, 'Boss', {
        'attr_maxHp': 'enemy_hp', 'attr_atk': 'enemy_atk', 'maxHp': hp, 'atk': atk, 'speed': speed,
        'actionMode': 1, 'attackRadius': 2.6, 'attackViewRadius': 30, 'bodyWeight': 1000, 'bodyStability': 8,
        'enableLifebar': True, 'lifebarOffsetY': 140,
        'autoSkills': [{'skillRes': 'Entities/Skills/Enemy/ShadowRing'}],
        'enableAttackActions': True,
        'attackActions': [
            {'state': 'attack', 'watting': 0.5},
            {'state': 'charge', 'watting': 1.5, 'sprintSpeed': 9, 'sprintDuration': 0.8, 'lookAtPlayer': False},
        ],
        'attackEffect': 'area/slam', 'attackSoundKey': '3012', 'dropExpItems': DROP_BOSS})


# --- pick-ups --------------------------------------------------------------------

ITEMS = [
    # file, class, count, sprite, size, layer, sound
    ('ExpSmall', 'SceneItemExp', 1, 'item_exp_small', 0.8, LAYER_MAGNET, '3014'),
    ('ExpMedium', 'SceneItemExp', 3, 'item_exp_medium', 0.95, LAYER_MAGNET, '3014'),
    ('ExpLarge', 'SceneItemExp', 8, 'item_exp_large', 1.15, LAYER_MAGNET, '3014'),
    ('Coin', 'SceneItemCoin', 1, 'item_coin', 0.8, LAYER_MAGNET, '3013'),
    ('Health', 'SceneItemHP', 30, 'item_health', 0.95, LAYER_ITEM, '3015'),
    ('Treasure', 'SceneItemTreasure', 200, 'item_treasure', 1.3, LAYER_ITEM, '3016'),
]


def item(name, cls, count, sprite_name, size, layer, sound):
    return {
        'name': name, 'layer': layer,
        'components': [
            {'type': 'SphereCollider', 'radius': 0.35, 'isTrigger': True},
            {'type': cls, 'count': count, 'gettedSoundKey': sound, 'getEffect': 'flash/flash',
             'effectMountpoint': ''},
        ],
        'children': [shadow([size * 0.6, size * 0.3]), body(sprite_name, [size, size], 8)],
    }


def pile(name, parts):
    # Several pick-ups dropped together, spread around the drop point.
    children = []
    for i, (path, pos) in enumerate(parts):
        children.append({'name': 'part%d' % i, 'template': path, 'transform': {'position': pos}})
    return {'name': name, 'children': children}


def burst(name, color, count, speed, size, life, sprite_name='fx_spark', radius=0.3, angle=90, children=()):
    return {'name': name, 'components': [{
        'type': 'ParticleSystem', 'looping': False, 'playOnAwake': True, 'simulationSpace': 'world',
        'rateOverTime': 0, 'blend': 'additive', 'duration': 0.2, 'startLifetime': life, 'startSpeed': speed,
        'startSize': size, 'startColor': color, 'maxParticles': count * 2, 'bursts': [{'time': 0, 'count': count}],
        'shapeRadius': radius, 'shapeAngle': angle, 'sizeOverLifetime': [[0, 1], [1, 0.2]],
        'colorOverLifetime': [[0, [1, 1, 1, 1]], [1, [1, 1, 1, 0]]], 'sprite': sprite(sprite_name)}],
        'children': list(children)}


def main():
    # The grave's landing: dust thrown up in a ring and a soft glow.
    write('Effect/tombland.prefab.json', burst('tombland', '#d8c8a8ff', 20, [2, 4], [0.3, 0.6], [0.4, 0.8],
                                               radius=0.6, children=[
        burst('glow', '#fff0c060', 1, 0, 4, 0.6, 'fx_soft', radius=0)]))
    # A unit or a body breaking apart.
    write('Effect/destroy.prefab.json', burst('destroy', '#ffb070ff', 24, [3, 7], [0.25, 0.5], [0.3, 0.6],
                                              children=[burst('ring', '#ffe0a0ff', 1, 0, 5, 0.35, 'fx_ring',
                                                              radius=0)]))
    write('Entities/Animators/Hero.controller.json', HERO_CONTROLLER)
    write('Entities/Animators/HeroPreview.controller.json', HERO_PREVIEW_CONTROLLER)
    # The attack swing sounds on the hit moment; the melee hit itself is the
    # enemy's attackSoundKey.
    write('Entities/Animators/Walker.controller.json', enemy_controller(0.7, 0.35, '3019'))
    write('Entities/Animators/Sprinter.controller.json',
          enemy_controller(0.7, 0.35, '3019', [('dash', 0.5, 0.3, '3019')]))
    write('Entities/Animators/Spitter.controller.json',
          enemy_controller(0.7, 0.35, '3019', [('spit', 0.8, 0.45, '3020')]))
    write('Entities/Animators/Brute.controller.json', enemy_controller(1.1, 0.65, '3019'))
    write('Entities/Animators/Boss.controller.json',
          enemy_controller(1.0, 0.55, '3019', [('charge', 0.7, 0.4, '3019')]))
    for name, sp, size, radius, settings in HEROES:
        write('Entities/Players/%s.prefab.json' % name, hero(name, sp, size, radius, settings))
        write('Entities/Previews/%s.prefab.json' % name, preview(name, sp, size))
    for e in ENEMIES:
        write('Entities/Enemies/%s.prefab.json' % e[0], enemy(*e))
    for b in BOSSES:
        write('Entities/Enemies/%s.prefab.json' % b[0], boss(*b))
    for it in ITEMS:
        write('Entities/Items/%s.prefab.json' % it[0], item(*it))
    write('Entities/Items/CoinPile.prefab.json', pile('CoinPile', [
        ('Entities/Items/Coin', [0, 0, 0]), ('Entities/Items/Coin', [0.5, 0, 0.2]),
        ('Entities/Items/Coin', [-0.4, 0, 0.35]), ('Entities/Items/Coin', [0.1, 0, -0.5])]))
    write('Entities/Items/Magnet.prefab.json', pile('Magnet', [
        ('Entities/Items/ExpMedium', [0, 0, 0]), ('Entities/Items/ExpSmall', [0.5, 0, 0.3])]))
    write('Entities/Misc/headstone.prefab.json', {
        'name': 'headstone', 'layer': LAYER_OBSTACLE,
        'components': [{'type': 'CapsuleCollider', 'radius': 0.6, 'height': 1.4, 'center': [0, 0.7, 0]}],
        'children': [shadow([1.1, 0.5]), body('unit_headstone', [1.4, 1.4], 9)],
    })
    write('Entities/Misc/death.material.json', {'shader': 'Sprite/Tint', 'colors': {'_Color': [0.35, 0.35, 0.4, 1]}})
    for name, sp, size, radius, layer, flat in [('Rock', 'obstacle_rock', 2.0, 0.9, LAYER_OBSTACLE, False),
                                                ('Crystal', 'obstacle_crystal', 1.8, 0.7, LAYER_OBSTACLE, False),
                                                ('Pool', 'obstacle_pool', 2.6, 1.1, LAYER_OBSTACLE_NOHIT, True)]:
        if flat:
            # Lies on the ground: a ground quad from its corner, no shadow.
            look = [{'name': 'body', 'transform': {'position': [-size / 2, 0.01, -size / 2]},
                     'components': [{'type': 'GroundRenderer', 'sprite': sprite(sp), 'size': [size, size]}]}]
        else:
            look = [shadow([size * 0.8, size * 0.4]), body(sp, [size, size], 9)]
        write('Entities/Obstacles/%s.prefab.json' % name, {
            'name': name, 'layer': layer,
            'components': [{'type': 'CapsuleCollider', 'radius': radius, 'height': 2, 'center': [0, 1, 0]},
                           {'type': 'Obstacle', 'capsuleCollider': ''}],
            'children': look,
        })

if __name__ == '__main__':
    main()
