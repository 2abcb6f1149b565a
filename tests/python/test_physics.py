"""The implicit scheme's physics options as Case fields: the runs dorv-batch --set makes, their
refusals as InputError naming the field, run.json read back, and a sweep over them."""

import json
import os

import numpy as np
import pytest

import dorv
from conftest import HB_PARAM, batch, read, without_date

OPTIONS = dict(basal="voellmy", friction_deg=3.0, pore_pressure_ratio=0.25, voellmy_xi=200.0,
               slope="exact", drag_surface=0.004, drag_front=0.8, added_mass=0.5,
               hydroplane_froude=0.3, hydroplane_factor=0.5)


def test_the_options_run_as_dorv_batch_set_runs_them_and_come_back_from_run_json(tmp_path):
    case = dorv.Case.from_param_file(HB_PARAM).copy(**OPTIONS)
    os.mkdir(tmp_path / "py")
    os.mkdir(tmp_path / "cli")
    res = dorv.run(case, tmp_path / "py", tidy=True, scheme="implicit")
    code, _, err = batch("--param", HB_PARAM, "--out-dir", str(tmp_path / "cli"), "--tidy",
                         "--scheme", "implicit", "--set",
                         *(f"{k}={v}" for k, v in OPTIONS.items()))
    assert code == 0, err
    for name in ("outfile.csv", "frntfile.csv"):
        assert without_date(read(tmp_path / "py" / name)) == without_date(read(tmp_path / "cli" / name))
    with open(tmp_path / "cli" / "run.json", encoding="utf-8") as f:
        recorded = json.load(f)["physics"]
    assert {k: recorded.pop(k) for k in OPTIONS} == OPTIONS
    assert recorded == {k: getattr(dorv.Case(), k) for k in recorded}  # the others off
    back = dorv.read_run(tmp_path / "py")
    assert {k: getattr(back.case, k) for k in OPTIONS} == OPTIONS
    hydroplaning = ("hydroplaning_time_min", "hydroplaning_start_min", "hydroplaning_length_m",
                    "hydroplaning_travel_m")
    assert res.hydroplaning_time_min > 0 and res.hydroplaning_length_m > 0
    assert [getattr(back, k) for k in hydroplaning] == [getattr(res, k) for k in hydroplaning]
    plain = dorv.run(dorv.Case.from_param_file(HB_PARAM), scheme="implicit")
    assert [getattr(plain, k) for k in hydroplaning] == [None] * 4
    assert res.case == case.copy(delta_t=res.case.delta_t, scheme="implicit")


def test_options_at_their_defaults_are_no_options():
    case = dorv.Case.from_param_file(HB_PARAM)
    plain = dorv.run(case, scheme="implicit")
    given = dorv.run(case.copy(basal="rheology", slope="small", pore_pressure_ratio=0),
                     scheme="implicit")
    assert np.array_equal(plain.depth, given.depth) and np.array_equal(plain.x, given.x)
    assert "basal='rheology'" in repr(case)
    assert "basal='coulomb'" in repr(case.copy(basal="coulomb"))


@pytest.mark.parametrize("changes, field", [
    (dict(basal="coulomb"), "friction_deg"),
    (dict(basal="coulomb", friction_deg=90), "friction_deg"),
    (dict(basal="coulomb", friction_deg=30, pore_pressure_ratio=1), "pore_pressure_ratio"),
    (dict(basal="voellmy", friction_deg=30, voellmy_xi=-1), "voellmy_xi"),
    (dict(basal="granular"), "basal"),
    (dict(slope="steep"), "slope"),
    (dict(friction_deg="thirty"), "friction_deg"),
    (dict(drag_surface=-0.01), "drag_surface"),
    (dict(drag_front=-1.0), "drag_front"),
    (dict(added_mass=-0.5), "added_mass"),
    (dict(tau_y_remoulded=150, remould_strain=1), "tau_y_remoulded"),
    (dict(tau_y_remoulded=-1, remould_strain=1), "tau_y_remoulded"),
    (dict(tau_y_remoulded=20, remould_strain=-1), "remould_strain"),
    (dict(tau_y_remoulded=20), "remould_strain"),
    (dict(hydroplane_froude=0.3, hydroplane_factor=1.5), "hydroplane_factor"),
    (dict(hydroplane_factor=0.5), "hydroplane_froude"),
], ids=["no-friction", "friction-90", "lambda-1", "negative-xi", "unknown-law", "unknown-slope",
        "not-a-number", "negative-surface-drag", "negative-front-drag", "negative-added-mass",
        "remoulded-above-intact", "negative-remoulded", "negative-strain-scale", "no-strain-scale",
        "factor-above-1", "factor-without-threshold"])
def test_a_bad_option_is_an_input_error_naming_its_field(changes, field):
    with pytest.raises(dorv.InputError) as e:
        dorv.run(dorv.Case.from_param_file(HB_PARAM).copy(**changes), scheme="implicit")
    assert e.value.input == field
    assert str(e.value).startswith(field + ": ") and str(e.value).count(field + ":") == 1


def test_an_option_with_the_classic_scheme_is_refused():
    with pytest.raises(dorv.InputError) as e:
        dorv.run(dorv.Case.from_param_file(HB_PARAM).copy(slope="exact"), scheme="classic")
    assert e.value.input == "slope"
    assert "this run's scheme is classic" in str(e.value)


def test_a_sweep_varies_the_options_and_keeps_the_case_s():
    case = dorv.Case.from_param_file(HB_PARAM).copy(basal="coulomb", pore_pressure_ratio=0.2)
    df = dorv.sweep(case, {"friction_deg": [5, 10], "slope": ["small", "exact"]},
                    scheme="implicit", jobs=2)
    assert list(df["outcome"]) == ["out_of_gas"] * 4
    single = dorv.run(case.copy(friction_deg=10, slope="exact"), scheme="implicit", step="auto")
    assert df["runout_m"].iloc[3] == single.runout_m


def test_a_sweep_that_may_hydroplane_ends_with_each_case_s_hydroplaning():
    case = dorv.Case.from_param_file(HB_PARAM).copy(hydroplane_froude=0.3)
    df = dorv.sweep(case, {"hydroplane_factor": [0.3, 1]}, scheme="implicit", jobs=2)
    assert list(df.columns[-2:]) == ["hydroplaning_time_min", "hydroplaning_length_m"]
    single = dorv.run(case.copy(hydroplane_factor=0.3), scheme="implicit", step="auto")
    assert df["hydroplaning_time_min"].iloc[0] == single.hydroplaning_time_min > 0
    assert df["hydroplaning_length_m"].iloc[0] == single.hydroplaning_length_m
    plain = dorv.sweep(case.copy(hydroplane_froude=0), {"tau_y": [100]}, scheme="implicit")
    assert not any(c.startswith("hydroplaning") for c in plain.columns)


def test_a_remoulding_run_carries_each_cell_s_strain_and_yield_strength(tmp_path):
    case = dorv.Case.from_param_file(HB_PARAM).copy(tau_y_remoulded=20.0, remould_strain=0.5)
    res = dorv.run(case, tmp_path, tidy=True, scheme="implicit")
    cells = (len(res.profile_times), case.nodes - 1)
    assert res.cell_strain.shape == res.cell_yield_strength.shape == cells
    assert np.all(res.cell_strain[0] == 0) and np.all(res.cell_yield_strength[0] == case.tau_y)
    assert res.cell_strain[-1].max() > 1 and res.cell_yield_strength[-1].min() < 0.5 * case.tau_y
    assert np.all(res.cell_yield_strength >= 20.0)
    back = dorv.read_run(tmp_path)
    assert np.array_equal(back.cell_strain, res.cell_strain)
    assert np.array_equal(back.cell_yield_strength, res.cell_yield_strength)
    assert (back.case.tau_y_remoulded, back.case.remould_strain) == (20.0, 0.5)
    os.mkdir(tmp_path / "plain")
    plain = dorv.run(case.copy(tau_y_remoulded=0.0, remould_strain=0.0), tmp_path / "plain",
                     tidy=True, scheme="implicit")
    assert plain.cell_strain is None and plain.cell_yield_strength is None
    assert dorv.read_run(tmp_path / "plain").cell_strain is None
