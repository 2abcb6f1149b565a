"""The notebooks of examples/notebooks, executed end to end, so that they never rot."""

import os

import nbformat
from nbclient import NotebookClient

from conftest import SOURCE_DIR

NOTEBOOK = os.path.join(SOURCE_DIR, "examples", "notebooks", "back-analysis.ipynb")
WORKFLOW = os.path.join(SOURCE_DIR, "examples", "notebooks", "posterior-hazard.ipynb")


def executed(path):
    """The notebook at `path` run in its own folder: its code cells' outputs, none an error, and
    the text they printed."""
    nb = nbformat.read(path, as_version=4)
    client = NotebookClient(nb, timeout=600, kernel_name="python3",
                            resources={"metadata": {"path": os.path.dirname(path)}})
    client.execute()
    outputs = [o for cell in nb.cells if cell.cell_type == "code" for o in cell.outputs]
    assert not [o for o in outputs if o.output_type == "error"]
    return outputs, "".join(o.get("text", "") for o in outputs if o.output_type == "stream")


def test_the_back_analysis_notebook_runs_to_its_end_and_finds_the_yield_strength():
    outputs, text = executed(NOTEBOOK)
    assert "tau_y = " in text and "gives a runout of 1791" in text
    figures = [o for o in outputs if "image/png" in o.get("data", {})]
    assert len(figures) == 2  # the runout against the yield strength, the fitted run


def test_the_workflow_notebook_calibrates_draws_the_hazard_and_reports_it():
    outputs, text = executed(WORKFLOW)
    # The posterior reached, its flow curve's narrowest point set beside the hidden rheology's.
    assert "temperature 1 reached" in text
    assert "the hidden rheology's" in text
    assert "200 cases: " in text
    assert "cable-A: P(front_m >= 2400 m) = " in text and "cable-B: P(front_m >= 3000 m) = " in text
    assert "holds its posterior section: True" in text
    assert "holds its posterior-sample section: True" in text
    figures = [o for o in outputs if "image/png" in o.get("data", {})]
    assert len(figures) == 2  # the posterior and its flow curve, the exceedance at the cables
