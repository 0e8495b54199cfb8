#!/usr/bin/env python3
"""Reference sun and moon events for the tides code's tests, from an
independent ephemeris (python3-ephem): rise and set of the centre at -0.83
degrees without refraction, and quarter phases of the moon.

    tools/sun_moon_reference.py > tests/portinfo/data/sun_moon_reference.txt

Lines:  event sun|moon LAT LON_EAST START DIRECTION TIME RISING
        phase K TIME      (times in seconds since 1970 UTC)
"""
import argparse
import calendar
import datetime
import sys

EPOCH = datetime.datetime(1970, 1, 1)
PLACES = [(50.8, -1.1), (-33.9, 151.2), (0.0, 0.0), (59.9, 10.7), (40.7, -74.0), (21.3, -157.9)]
STARTS = [(2001, 3, 20), (2005, 6, 21), (2012, 9, 1), (2019, 12, 21), (2026, 12, 14), (2037, 7, 4)]


ephem = None  # python3-ephem, taken at the start of main so that --help needs no package


def secs(d):
    return int(round((ephem.Date(d).datetime() - EPOCH).total_seconds()))


def event(body, lat, lon, t, direction):
    o = ephem.Observer()
    o.lat, o.lon = str(lat), str(lon)
    o.pressure = 0
    o.horizon = "-0.83"
    o.date = ephem.Date(EPOCH + datetime.timedelta(seconds=t))
    b = ephem.Sun() if body == "sun" else ephem.Moon()
    if direction > 0:
        r, s = o.next_rising(b, use_center=True), o.next_setting(b, use_center=True)
        return (secs(r), 1) if r < s else (secs(s), 0)
    r, s = o.previous_rising(b, use_center=True), o.previous_setting(b, use_center=True)
    return (secs(r), 1) if r > s else (secs(s), 0)


def main(argv=None):
    argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter,
                            epilog="exit status: 0 printed, 1 python3-ephem missing, 2 usage").parse_args(argv)
    global ephem
    try:
        import ephem
    except ImportError:
        sys.exit("sun_moon_reference: needs python3-ephem (the independent ephemeris)")
    for y, m, d in STARTS:
        t0 = calendar.timegm((y, m, d, 0, 0, 0))
        for lat, lon in PLACES:
            for body in ("sun", "moon"):
                for direction in (1, -1):
                    t, rising = event(body, lat, lon, t0, direction)
                    print(f"event {body} {lat} {lon} {t0} {direction} {t} {rising}")
    finders = [ephem.next_new_moon, ephem.next_first_quarter_moon, ephem.next_full_moon,
               ephem.next_last_quarter_moon]
    for k in list(range(0, 8)) + list(range(8, 2524, 29)) + [2522, 2523]:
        approx = 946684800 + 637861 * k + 483638
        start = ephem.Date(EPOCH + datetime.timedelta(seconds=approx - 3 * 86400))
        print(f"phase {k} {secs(finders[k % 4](start))}")


if __name__ == "__main__":
    main()
