/* Pupil movement on the demo school: the pupil's bar gains "Вернуть" and
   "Отменить последнее движение" beside "Перевести" and "Выбытие" (each
   enabled by its tag), the school's bar "Верификатор движения"; every
   class is a target of a transfer, an admission to a level and a move to
   the next level; the pupils arrived on 1 September 2024 and "Голубев" came
   to "7А" from "5А" on 1 September 2025 (a cancel puts him back); the
   verifier finds a few faults. */

UPDATE LISTVALS SET VAL_LONG = 'Приём обучающегося, ранее выбывшего из образовательного учреждения'
  WHERE LISTVAL_ID = 806;
UPDATE LISTVALS SET VAL_LONG = 'Перевод на следующий уровень образования: класс можно не указывать'
  WHERE LISTVAL_ID = 812;
COMMIT;

/* The buttons. */
EXECUTE PROCEDURE DEMO_BUTTON(10, 3201, 'Вернуть', 2, 'PUPIL_RETURN', 'TSR3_PUPIL_RETURN');
EXECUTE PROCEDURE DEMO_BUTTON(10, 3201, 'Отменить последнее движение', 1, 'PUPIL_MOVJOR', 'TSR3_PUPIL_MOVEMENT');
EXECUTE PROCEDURE DEMO_BUTTON(2, 3720, 'Верификатор движения', 1, NULL, 'VERIFY_MOVEMENT');

SET TERM ^ ;

/* The targets: every class that holds no class, in the order of their names. */
EXECUTE BLOCK
AS
DECLARE C BIGINT;
DECLARE T VARCHAR(1000);
DECLARE N INTEGER = 0;
BEGIN
  FOR SELECT O.OBJ_ID, FX_CAPTION(O.OBJ_ID, 0) FROM OBJECTS O
      WHERE O.TYPE_ID = 8
        AND EXISTS (SELECT 1 FROM LINKS L WHERE L.OBJ_ID = O.OBJ_ID AND L.DATE_DEL IS NULL)
        AND NOT EXISTS (SELECT 1 FROM LINKS L JOIN OBJECTS K ON K.OBJ_ID = L.OBJ_ID
                        WHERE L.PARENT_ID = O.OBJ_ID AND L.DATE_DEL IS NULL AND K.TYPE_ID = 8)
      ORDER BY 2
      INTO :C, :T
  DO
  BEGIN
    N = N + 1;
    INSERT INTO FX_MOVEMENT_TARGET (PROC, KEY_PUPIL_ID, OBJ_ID, OBJ_CAPTION, PARENT_ID, SORT_ORDER)
      VALUES ('TESSERAN_TRANSFER_STAGE_LIST', NULL, :C, :T, NULL, :N);
    INSERT INTO FX_MOVEMENT_TARGET (PROC, KEY_PUPIL_ID, OBJ_ID, OBJ_CAPTION, PARENT_ID, SORT_ORDER)
      VALUES ('TESSERAN_ENTERING_CLASS_LIST', NULL, :C, :T, NULL, :N);
    INSERT INTO FX_MOVEMENT_TARGET (PROC, KEY_PUPIL_ID, OBJ_ID, OBJ_CAPTION, PARENT_ID, SORT_ORDER)
      VALUES ('TESSERAN_EDUCATION_FLEVELS_LIST', NULL, :C, :T, NULL, :N);
  END
END^

/* Every pupil's arrival; Голубев's move from 5А to 7А. */
EXECUTE BLOCK
AS
DECLARE P BIGINT;
DECLARE C BIGINT;
DECLARE FROM_CLASS BIGINT;
BEGIN
  FOR SELECT L.OBJ_ID, L.PARENT_ID FROM LINKS L JOIN OBJECTS O ON O.OBJ_ID = L.OBJ_ID
      WHERE O.TYPE_ID = 10 AND L.DATE_DEL IS NULL
      INTO :P, :C
  DO
    INSERT INTO FX_PUPIL_MOVEMENT (MOVEMENT_ID, PUPIL_ID, ACTION_DATE, ACTION_TYPE, FROM_CLASS_ID, TO_CLASS_ID)
      VALUES (NEXT VALUE FOR FX_ID_GEN, :P, '01.09.2024', 806, NULL, :C);
  EXECUTE PROCEDURE DEMO_FIND(55, 'Голубев') RETURNING_VALUES :P;
  EXECUTE PROCEDURE DEMO_FIND(48, '7А') RETURNING_VALUES :C;
  EXECUTE PROCEDURE DEMO_FIND(48, '5А') RETURNING_VALUES :FROM_CLASS;
  INSERT INTO FX_PUPIL_MOVEMENT (MOVEMENT_ID, PUPIL_ID, ACTION_DATE, ACTION_TYPE, FROM_CLASS_ID, TO_CLASS_ID)
    VALUES (NEXT VALUE FOR FX_ID_GEN, :P, '01.09.2025', 807, :FROM_CLASS, :C);
  EXECUTE PROCEDURE DEMO_FIND(55, 'Баранова') RETURNING_VALUES :P;
  INSERT INTO FX_PUPIL_OUT_IN (PUPIL_ID, IS_OUT_IN) VALUES (:P, 1);
END^

/* A finding of the movement verifier for the pupil with that surname (none:
   a finding without a pupil), found by the check. */
CREATE PROCEDURE DEMO_MOVEMENT_FINDING (A_CHECK INTEGER, A_SURNAME VARCHAR(100), A_LOCATION VARCHAR(255),
                                        A_ERROR VARCHAR(1000))
AS
DECLARE P BIGINT = 0;
DECLARE L BIGINT = NULL;
DECLARE T VARCHAR(1000) = NULL;
BEGIN
  IF (A_SURNAME IS NOT NULL) THEN
  BEGIN
    EXECUTE PROCEDURE DEMO_FIND(55, :A_SURNAME) RETURNING_VALUES :P;
    SELECT FIRST 1 LINK_ID FROM LINKS WHERE OBJ_ID = :P AND DATE_DEL IS NULL INTO :L;
    T = FX_CAPTION(P, 0);
  END
  INSERT INTO FX_VERIFY_MOVEMENT (KEY_OBJ_ID, CHECK_NO, LOCATION, PUPIL, ERROR, SCHOOLAR_ID, LINK_ID)
    VALUES (NULL, :A_CHECK, :A_LOCATION, :T, :A_ERROR, :P, :L);
END^

SET TERM ; ^
COMMIT;

EXECUTE PROCEDURE DEMO_MOVEMENT_FINDING(1, 'Соколова', '5А', 'Пустое поле «Принят(а) из»');
EXECUTE PROCEDURE DEMO_MOVEMENT_FINDING(9, 'Голубев', '7А', 'Запись о прибытии не первая по дате');
EXECUTE PROCEDURE DEMO_MOVEMENT_FINDING(12, 'Баранова', '7А', 'Две записи движения оформлены одним числом');
EXECUTE PROCEDURE DEMO_MOVEMENT_FINDING(13, NULL, 'Выбывшие', 'Учебный коллектив не соответствует текущему');
COMMIT;
