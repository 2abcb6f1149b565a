"""examples/notebooks/back-analysis.ipynb, executed end to end, so that it never rots."""

import os

import nbformat
from nbclient import NotebookClient

from conftest import SOURCE_DIR

NOTEBOOK = os.path.join(SOURCE_DIR, "examples", "notebooks", "back-analysis.ipynb")


def test_the_back_analysis_notebook_runs_to_its_end_and_finds_the_yield_strength():
    nb = nbformat.read(NOTEBOOK, as_version=4)
    client = NotebookClient(nb, timeout=600, kernel_name="python3",
                            resources={"metadata": {"path": os.path.dirname(NOTEBOOK)}})
    client.execute()
    outputs = [o for cell in nb.cells if cell.cell_type == "code" for o in cell.outputs]
    assert not [o for o in outputs if o.output_type == "error"]
    text = "".join(o.get("text", "") for o in outputs if o.output_type == "stream")
    assert "tau_y = " in text and "gives a runout of 1791" in text
    figures = [o for o in outputs if "image/png" in o.get("data", {})]
    assert len(figures) == 2  # the runout against the yield strength, the fitted run


WORKFLOW = os.path.join(SOURCE_DIR, "examples", "notebooks", "posterior-hazard.ipynb")


def test_the_workflow_notebook_calibrates_draws_the_hazard_and_reports_it():
    nb = nbformat.read(WORKFLOW, as_version=4)
    client = NotebookClient(nb, timeout=600, kernel_name="python3",
                            resources={"metadata": {"path": os.path.dirname(WORKFLOW)}})
    client.execute()
    outputs = [o for cell in nb.cells if cell.cell_type == "code" for o in cell.outputs]
    assert not [o for o in outputs if o.output_type == "error"]
    text = "".join(o.get("text", "") for o in outputs if o.output_type == "stream")
    # The posterior reached, its flow curve's narrowest point set beside the hidden rheology's.
    assert "temperature 1 reached" in text
    assert "the hidden rheology's" in text
    assert "200 cases: " in text
    assert "cable-A: P(front_m >= 2400 m) = " in text and "cable-B: P(front_m >= 3000 m) = " in text
    assert "holds its posterior section: True" in text
    assert "holds its posterior-sample section: True" in text
    figures = [o for o in outputs if "image/png" in o.get("data", {})]
    assert len(figures) == 2  # the posterior and its flow curve, the exceedance at the cables
